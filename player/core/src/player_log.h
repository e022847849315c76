// Trace lines of the player: its logger, the player's source file name and the operation.
#pragma once

#define PLAYER_LOG(level, operation, text)                                                         \
    logger.Log(level, "Player.cpp", __LINE__, operation, PvString(text))
