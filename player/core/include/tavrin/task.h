// A long operation of the player (connect, disconnect, change of source, project load and save)
// as one object: a progress window runs Execute on its worker thread, and the caller reads the
// result once the window has closed. A task object serves one run and lives on its caller's
// stack.
#pragma once

#include "tavrin/player_controller.h"
#include "vazi/result.h"

namespace tavrin {

class Player;

class Task {
public:
    // The class's name: "Task", "ConnectTask", "DisconnectTask", "ChangeSourceTask", "LoadTask"
    // or "SaveTask".
    virtual const char* ClassName() const { return "Task"; }
    // One call of the player's handler for the operation, with `progress`; stores its result.
    virtual void Execute() = 0;

    // Runs the task with `runner` as its progress for the duration of the call: what an
    // IProgress::RunTask does on its worker thread.
    static void Run(Task& task, IProgress* runner) {
        task.progress = runner;
        task.Execute();
        task.progress = nullptr;
    }

    PvResult result;
    // The progress that runs the task, while it runs; null otherwise.
    IProgress* progress = nullptr;
    Player* player = nullptr;

protected:
    explicit Task(Player* owner) : player(owner) {}
    ~Task() = default;
};

} // namespace tavrin
