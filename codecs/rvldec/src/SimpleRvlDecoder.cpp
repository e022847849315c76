// The decoder facade over the engine: any failure, exhausted memory included, returns 1; the
// input advances by what was read, and decoded buffers are freed by deleteBuffer.
#include "rvldec/SimpleRvlDecoder.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "main_header.h"
#include "rvl_decoder.h"

namespace Velzora::RVL {

struct SimpleRvlDecoderPrivate {
    // Points at an object that decode owns, so it is valid only while that call runs.
    RVLDecoder* engine = nullptr; // the engine of the running call
    RvlMainHeader header;         // the last main header read
    bool interleaved = false;
};

SimpleRvlDecoder::SimpleRvlDecoder() : d_(new SimpleRvlDecoderPrivate) {}

SimpleRvlDecoder::~SimpleRvlDecoder() {
    delete d_;
}

SimpleRvlDecoder& SimpleRvlDecoder::operator=(const SimpleRvlDecoder& other) {
    if (this != &other) {
        // The engine pointer is not copied, as it belongs to a call on the other object.
        d_->header = other.d_->header;
        d_->interleaved = other.d_->interleaved;
    }
    return *this;
}

SimpleRvlDecoderPrivate& SimpleRvlDecoder::members() {
    return *d_;
}
const SimpleRvlDecoderPrivate& SimpleRvlDecoder::members() const {
    return *d_;
}

void SimpleRvlDecoder::setInterleaved(bool interleaved) {
    members().interleaved = interleaved;
}

int SimpleRvlDecoder::decode(mem_data* in, mem_data** out, std::uint8_t*) {
    if (in == nullptr || out == nullptr || in->data == nullptr) {
        return 1;
    }
    SimpleRvlDecoderPrivate& m = members();
    // Lives outside the try block so that its position can still be read after a failure.
    InputCursor cursor(in->data, in->num_bytes_read, in->length);
    const std::size_t startBytes = in->num_bytes_read;
    int result = 1;
    try {
        auto engine = std::make_unique<RVLDecoder>(cursor);
        m.engine = engine.get();
        // Stored before the samples are decoded, so the header stays updated even if decodeImage
        // then throws.
        m.header = engine->readHeader();
        DecodedImage image = engine->decodeImage(m.interleaved);
        // The image keeps owning the samples until the mem_data exists; releasing them first would
        // leak them if this allocation threw.
        auto buffer = std::make_unique<mem_data>(image.samples.get(), image.bytes, 0);
        image.samples.release();
        *out = buffer.release();
        result = 0;
    } catch (...) {
        // Every failure, exhausted memory included, ends the call with result 1.
        result = 1;
    }
    m.engine = nullptr;
    // Both fields move by the same amount, on failure too, so data - num_bytes_read remains the
    // start of the buffer. Starting at 100 with the cursor ending at 350, both advance by 250.
    const std::size_t consumed = cursor.bytesRead() - startBytes;
    in->data += consumed;
    in->num_bytes_read += consumed;
    return result;
}

void SimpleRvlDecoder::deleteBuffer(mem_data** p) {
    if (p == nullptr || *p == nullptr) {
        return;
    }
    // The caller may have moved the read position, so the start is recomputed: after 40 bytes
    // read, data lies 40 past the address to free. The samples must therefore come from the malloc
    // family.
    std::free((*p)->data - (*p)->num_bytes_read);
    delete *p;
    *p = nullptr;
}

mem_data::mem_data() : data(nullptr), num_bytes_read(0), length(0) {}

mem_data::mem_data(std::uint8_t* d, std::size_t len, std::size_t bytesRead)
    : data(d), num_bytes_read(bytesRead), length(len) {}

// Copies the pointer, not the bytes: both objects then refer to one block, and only one of them
// may be given to deleteBuffer.
mem_data& mem_data::operator=(const mem_data& other) {
    data = other.data;
    num_bytes_read = other.num_bytes_read;
    length = other.length;
    return *this;
}

void mem_data::rewind() {
    data -= num_bytes_read;
    num_bytes_read = 0;
}

void mem_data::rewind(std::size_t n) {
    // Keeps the unsigned counter from wrapping: with 10 bytes read, n = 4 leaves 6 and n = 12
    // leaves 0.
    if (n > num_bytes_read) {
        rewind();
        return;
    }
    data -= n;
    num_bytes_read -= n;
}

std::size_t mem_data::get_num_bytes_read() const {
    return num_bytes_read;
}

} // namespace Velzora::RVL
