// Each long operation's task runs its handler of the player and keeps the result.
#include "tavrin/player_tasks.h"

#include "tavrin/player.h"

namespace tavrin {

void ConnectTask::Execute() {
    result = player->ConnectTaskHandler(progress, info_, reader_, nullptr);
}

void DisconnectTask::Execute() {
    result = player->DisconnectTaskHandler(progress);
}

void ChangeSourceTask::Execute() {
    result = player->ChangeSourceTaskHandler(progress, source_);
}

void LoadTask::Execute() {
    result = player->OpenConfigTaskHandler(progress, *reader_, errors_);
}

void SaveTask::Execute() {
    result = player->SaveConfigTaskHandler(progress, *writer_, *errors_, true);
}

} // namespace tavrin
