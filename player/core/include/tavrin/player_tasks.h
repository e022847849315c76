// The player's long operations as tasks: each runs one handler of the player with the progress
// window that runs it and keeps the handler's result.
#pragma once

#include "tavrin/task.h"
#include "vazi/configuration.h"
#include "vazi/system.h"

#include <cstdint>

namespace tavrin {

// Carries the arguments of a connect, disconnect, source change, project load or project save over
// to the worker thread on which the progress window runs the task. Execute takes no parameters, so
// whatever a handler needs beyond the progress window has to be given to the constructor and kept
// in members. Pointers are stored as given, neither copied nor deleted here, so what they point at
// must stay alive until the task has ended.
class ConnectTask : public Task {
public:
    ConnectTask(Player* owner, const PvDeviceInfo* info, PvConfigurationReader* reader)
        : Task(owner), info_(info), reader_(reader) {}
    const char* ClassName() const override { return "ConnectTask"; }
    void Execute() override;

private:
    const PvDeviceInfo* info_;
    PvConfigurationReader* reader_;
};

class DisconnectTask : public Task {
public:
    explicit DisconnectTask(Player* owner) : Task(owner) {}
    const char* ClassName() const override { return "DisconnectTask"; }
    void Execute() override;
};

class ChangeSourceTask : public Task {
public:
    ChangeSourceTask(Player* owner, std::int64_t source) : Task(owner), source_(source) {}
    const char* ClassName() const override { return "ChangeSourceTask"; }
    void Execute() override;

private:
    // Held by value, so the caller's variable may change or go away while the task runs.
    std::int64_t source_;
};

class LoadTask : public Task {
public:
    LoadTask(Player* owner, PvConfigurationReader* reader, PvStringList* errors)
        : Task(owner), reader_(reader), errors_(errors) {}
    const char* ClassName() const override { return "LoadTask"; }
    void Execute() override;

private:
    PvConfigurationReader* reader_;
    PvStringList* errors_;
};

class SaveTask : public Task {
public:
    SaveTask(Player* owner, PvConfigurationWriter* writer, PvStringList* errors)
        : Task(owner), writer_(writer), errors_(errors) {}
    const char* ClassName() const override { return "SaveTask"; }
    void Execute() override;

private:
    PvConfigurationWriter* writer_;
    PvStringList* errors_;
};

} // namespace tavrin
