// The class library over the MultiCam functions: every refused call throws multicam::Exception.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/multicam.h"

namespace multicam {

// Wraps the C-style Mc* calls in objects: the statuses of create, set, get and register calls go
// through Check, which turns anything but MC_OK into an Exception. Boards::Init builds a
// process-wide board list that Count and At read under the same mutex, so Init has to come before
// At, which throws while there is no list. A Channel is created for one board, owns its driver
// handle and routes driver signals through the static Dispatch to the handler stored for that
// signal.
Exception::Exception(McStatus status, std::string where)
    : status_(status), text_("MultiCam error " + std::to_string(status) + " in " + where) {}

void Check(McStatus status, const char* where) {
    if (status != MC_OK)
        throw Exception(status, where);
}

void Configuration::SetParam(uint32_t id, const char* value) {
    Check(McSetParamStr(MC_CONFIGURATION, id, value), "Configuration::SetParam");
}

void Configuration::SetParam(uint32_t id, int32_t value) {
    Check(McSetParamInt(MC_CONFIGURATION, id, value), "Configuration::SetParam");
}

int32_t Configuration::GetParamInt(uint32_t id) {
    int32_t value = 0;
    Check(McGetParamInt(MC_CONFIGURATION, id, &value), "Configuration::GetParamInt");
    return value;
}

namespace {

std::mutex& BoardsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the pointer itself so that Init can assign it. Null means Init has not
// completed, while an empty list means it ran and the driver reported no boards.
std::vector<std::unique_ptr<Board>>*& BoardList() {
    static std::vector<std::unique_ptr<Board>>* list = nullptr;
    return list;
}

} // namespace

void Boards::Init() {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    if (BoardList() != nullptr)
        return;
    const int32_t count = Configuration::GetParamInt(param::BoardCount);
    // The list is published only once it is complete, so an exception on the way leaves BoardList
    // null and Init can be called again.
    auto list = std::make_unique<std::vector<std::unique_ptr<Board>>>();
    for (int32_t i = 0; i < count; ++i)
        list->push_back(std::make_unique<Board>(i));
    BoardList() = list.release();
}

int Boards::Count() {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    return BoardList() == nullptr ? 0 : static_cast<int>(BoardList()->size());
}

Board* Boards::At(int index) {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    if (BoardList() == nullptr || index < 0 || index >= static_cast<int>(BoardList()->size()))
        throw Exception(MC_NO_BOARD_FOUND, "Boards::At");
    return (*BoardList())[static_cast<size_t>(index)].get();
}

int32_t Surface::GetParamInt(uint32_t id) const {
    int32_t value = 0;
    Check(McGetParamInt(handle_, id, &value), "Surface::GetParamInt");
    return value;
}

int64_t Surface::GetParamInt64(uint32_t id) const {
    int64_t value = 0;
    Check(McGetParamInt64(handle_, id, &value), "Surface::GetParamInt64");
    return value;
}

void* Surface::GetParamPtr(uint32_t id) const {
    void* value = nullptr;
    Check(McGetParamPtr(handle_, id, &value), "Surface::GetParamPtr");
    return value;
}

Channel::Channel(Board* board, const char* connector) {
    if (board == nullptr)
        throw Exception(MC_NO_BOARD_FOUND, "Channel::Channel");
    Check(McCreate(MC_CHANNEL, &handle_), "Channel::Channel");
    // The destructor does not run when a constructor throws, so the handle has to be deleted here
    // or it would leak.
    try {
        SetParam(param::DriverIndex, board->index());
        SetParam(param::Connector, connector);
    } catch (...) {
        McDelete(handle_);
        throw;
    }
}

Channel::~Channel() {
    McDelete(handle_);
}

void Channel::SetParam(uint32_t id, int32_t value) {
    Check(McSetParamInt(handle_, id, value), "Channel::SetParam");
}

void Channel::SetParam(uint32_t id, const char* value) {
    Check(McSetParamStr(handle_, id, value), "Channel::SetParam");
}

int32_t Channel::GetParamInt(uint32_t id) const {
    int32_t value = 0;
    Check(McGetParamInt(handle_, id, &value), "Channel::GetParamInt");
    return value;
}

void Channel::RegisterCallback(int32_t signal, Handler handler) {
    if (!callback_installed_) {
        // The driver keeps this object's address as its context. One registration serves all
        // signals; the flag is set only after success, so a refused registration is tried again by
        // the next call.
        Check(McRegisterCallback(handle_, &Channel::Dispatch, this), "Channel::RegisterCallback");
        callback_installed_ = true;
    }
    handlers_[signal] = std::move(handler);
}

void Channel::Dispatch(McSignalInfo* info) {
    auto* self = static_cast<Channel*>(info->context);
    auto it = self->handlers_.find(info->signal);
    if (it == self->handlers_.end())
        return;
    // The surface and the info live on this stack frame, so a handler must not keep pointers to
    // them after it returns.
    Surface surface(info->signal_info);
    SignalInfo si{info->signal, &surface};
    try {
        it->second(*self, si);
    } catch (...) {
        // A handler's failure must not unwind into the driver's thread.
    }
}

} // namespace multicam
