// A simulated camera's file system: the file access features over in-memory files, with every
// operation recorded.
#include "parameter_array.h"
#include "vazi/simulated_device.h"

#include <algorithm>
#include <mutex>

namespace vazi::simulated {

using detail::EnumEntryInfo;
using detail::LocalParameters;

// Serves files held in memory through selector, offset, length and buffer parameters, and records
// the name of each operation executed. The parameter callbacks store what is written to them in
// one shared state under its mutex. The execute command then acts on that state and leaves a
// status and a byte count for the readers. A transfer selects a file and a mode, opens, sets
// offset and length, then reads or writes through the buffer and closes.
struct FileSystem::State {
    mutable std::mutex mutex;
    std::vector<File> files;
    std::vector<std::uint8_t> buffer;
    std::vector<std::string> operations;
    std::int64_t selected = 0, mode = 0, operation = 0, offset = 0, length = 0;
    std::int64_t status = 0, result = 0;
    bool open = false;
    std::int64_t open_mode = 0;
    // Weak because the parameter callbacks own this state: a strong pointer back would close a
    // cycle, and neither would be freed.
    std::weak_ptr<LocalParameters> params;

    // Offers the open modes the selected file allows.
    void offer_modes() {
        auto p = params.lock();
        if (p == nullptr)
            return;
        const File* f;
        {
            // Covers the lookup only: the parameter callbacks take this same non-recursive mutex,
            // so it is released before calling into the parameters. The pointer stays valid
            // because the list of files is fixed at construction.
            std::lock_guard lock(mutex);
            f = selected >= 0 && selected < static_cast<std::int64_t>(files.size())
                    ? &files[static_cast<std::size_t>(selected)]
                    : nullptr;
        }
        p->set_entry_available("FileOpenMode", "Read", f != nullptr && f->readable);
        p->set_entry_available("FileOpenMode", "Write", f != nullptr && f->writable);
        p->set_entry_available("FileOpenMode", "ReadWrite",
                               f != nullptr && f->readable && f->writable);
    }

    // FileOperationExecute: the operation selected, on the file selected.
    PvResult execute() {
        std::lock_guard lock(mutex);
        static const char* const names[] = {"Open", "Close", "Read", "Write"};
        // Recorded before any check, so refused operations are listed too. The value indexes the
        // names and the switch below alike, so their order must match the selector's entries.
        operations.push_back(names[operation]);
        // Failure is assumed first: each early return below leaves status 1 and result 0, while
        // the command itself still returns a default result.
        status = 1;
        result = 0;
        File& f = files[static_cast<std::size_t>(selected)];
        // Taken from the mode in force at Open, not from the mode selected now: changing
        // FileOpenMode has no effect on transfers until the next Open.
        const bool reads = open_mode == 0 || open_mode == 2,
                   writes = open_mode == 1 || open_mode == 2;
        switch (operation) {
        case 0: // Open: "Write" starts the file anew
            if ((mode == 0 && !f.readable) || (mode == 1 && !f.writable) ||
                (mode == 2 && !(f.readable && f.writable)))
                return {};
            open = true;
            open_mode = mode;
            // Only mode 1 empties the file; mode 2 keeps the contents, so parts of them can be
            // overwritten.
            if (mode == 1)
                f.contents.clear();
            break;
        case 1:
            open = false;
            break;
        case 2: { // Read
            // An offset equal to the size passes and reads 0 bytes with success; one byte further
            // fails.
            if (!open || !reads || offset > static_cast<std::int64_t>(f.contents.size()))
                return {};
            // The smallest of three limits: with length 16, a buffer of 64 and offset 8 in a
            // 10-byte file, 2 bytes are read.
            const std::int64_t n =
                std::min<std::int64_t>({length, static_cast<std::int64_t>(buffer.size()),
                                        static_cast<std::int64_t>(f.contents.size()) - offset});
            std::copy_n(f.contents.begin() + offset, n, buffer.begin());
            result = n;
            break;
        }
        default: { // Write
            if (!open || !writes || offset > static_cast<std::int64_t>(f.contents.size()))
                return {};
            const std::int64_t n = std::min<std::int64_t>(length, buffer.size());
            // The file grows but is never cut here: 4 bytes at offset 8 of a 10-byte file make it
            // 12, while 4 bytes at offset 2 leave it at 10. The offset check above rules out gaps.
            if (f.contents.size() < static_cast<std::size_t>(offset + n))
                f.contents.resize(static_cast<std::size_t>(offset + n));
            std::copy_n(buffer.begin(), n, f.contents.begin() + offset);
            result = n;
            break;
        }
        }
        status = 0;
        return {};
    }
};

FileSystem::FileSystem(std::vector<File> files, std::uint32_t buffer_size)
    : state_(std::make_shared<State>()) {
    state_->files = std::move(files);
    state_->buffer.assign(buffer_size, 0);
    auto p = std::make_shared<LocalParameters>();
    state_->params = p;
    std::vector<EnumEntryInfo> names;
    // The index serves as the entry's value, so the selected value indexes the files directly.
    for (std::size_t i = 0; i < state_->files.size(); ++i)
        names.push_back({state_->files[i].name, static_cast<std::int64_t>(i), true});
    auto s = state_;
    // Makes a setter for whichever field is named. Each setter holds its own shared pointer, so
    // the state lives as long as the callbacks do.
    auto store = [s](std::int64_t State::*field) {
        return [s, field](std::int64_t v) {
            std::lock_guard lock(s->mutex);
            s.get()->*field = v;
            return PvResult();
        };
    };
    auto read = [s](std::int64_t State::*field) {
        return [s, field] {
            std::lock_guard lock(s->mutex);
            return s.get()->*field;
        };
    };
    p->add_enum("FileSelector", names, 0,
                [s](std::int64_t v) {
                    {
                        // Released before offer_modes, which locks the same mutex itself and would
                        // otherwise deadlock.
                        std::lock_guard lock(s->mutex);
                        s->selected = v;
                    }
                    s->offer_modes();
                    return PvResult();
                })
        .add_enum("FileOpenMode", {{"Read", 0, true}, {"Write", 1, true}, {"ReadWrite", 2, true}},
                  0, store(&State::mode))
        .add_enum("FileOperationSelector",
                  {{"Open", 0, true}, {"Close", 1, true}, {"Read", 2, true}, {"Write", 3, true}}, 0,
                  store(&State::operation))
        .add_command("FileOperationExecute", [s] { return s->execute(); })
        .add_integer("FileAccessOffset", 0, 0, INT32_MAX, store(&State::offset))
        .add_integer("FileAccessLength", 0, 0, INT32_MAX, store(&State::length))
        .add_register(
            "FileAccessBuffer",
            [s] {
                std::lock_guard lock(s->mutex);
                // The whole buffer is returned whatever the last read moved; FileOperationResult
                // tells how many bytes of it count.
                return s->buffer;
            },
            [s](const std::vector<std::uint8_t>& bytes) {
                std::lock_guard lock(s->mutex);
                if (bytes.size() > s->buffer.size())
                    return PvResult(PvResult::Code::INVALID_PARAMETER, "past the buffer");
                // A shorter write replaces only the front and leaves the rest of the buffer as it
                // was.
                std::copy(bytes.begin(), bytes.end(), s->buffer.begin());
                return PvResult();
            })
        .add_enum_reader("FileOperationStatus", {{"Success", 0, true}, {"Failure", 1, true}},
                         read(&State::status))
        .add_integer_reader("FileOperationResult", read(&State::result))
        .add_integer_reader("FileSize", [s] {
            std::lock_guard lock(s->mutex);
            return static_cast<std::int64_t>(
                s->files[static_cast<std::size_t>(s->selected)].contents.size());
        });
    // The modes were added as available; this fits them to the first file before the array is
    // made.
    state_->offer_modes();
    array_ = detail::make_array(p);
}

FileSystem::~FileSystem() = default;

PvGenParameterArray* FileSystem::parameters() {
    return array_.get();
}

std::vector<std::uint8_t> FileSystem::contents(const std::string& name) const {
    std::lock_guard lock(state_->mutex);
    // The first file of that name wins; an unknown name gives the same empty result as an empty
    // file.
    for (const auto& f : state_->files)
        if (f.name == name)
            return f.contents;
    return {};
}

std::vector<std::string> FileSystem::operations() const {
    std::lock_guard lock(state_->mutex);
    return state_->operations;
}

} // namespace vazi::simulated
