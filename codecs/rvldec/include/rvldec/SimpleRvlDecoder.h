#pragma once
// Class interface of the RVL wavelet decoder: a byte buffer that codestreams are read from and
// decoded images are handed back in, and the decoder facade.
//
// Threads: decoders are independent, so different decoders run on several threads at once; the
// calls on one decoder or one buffer must not overlap. Ownership: a buffer a decode hands back
// belongs to the caller, who gives it back with deleteBuffer; a buffer the caller made stays
// the caller's.
#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace Velzora::RVL {

// A byte buffer with a read position. `data` is the read position; `num_bytes_read` says how far
// it has moved from the start of the buffer, which holds `length` bytes in all.
class VZ_EXPORT mem_data {
public:
    mem_data();
    mem_data(std::uint8_t* data, std::size_t length, std::size_t bytesRead);
    mem_data(const mem_data& other) = default;
    mem_data& operator=(const mem_data& other);

    // Moves the read position back to the start of the buffer.
    void rewind();
    // Moves the read position back by n bytes (to the start when n exceeds the bytes read).
    void rewind(std::size_t n);
    std::size_t get_num_bytes_read() const;

    std::uint8_t* data;
    std::size_t num_bytes_read;
    std::size_t length;
};

struct SimpleRvlDecoderPrivate;

// Decodes one RVL codestream into 16-bit big-endian samples.
class VZ_EXPORT SimpleRvlDecoder {
public:
    SimpleRvlDecoder();
    ~SimpleRvlDecoder();
    SimpleRvlDecoder(const SimpleRvlDecoder&) = delete;
    // Copies the other decoder's settings and last header; each object keeps its own block.
    SimpleRvlDecoder& operator=(const SimpleRvlDecoder& other);

    // true: the components of a pixel follow one another in the output; false: plane by plane.
    void setInterleaved(bool interleaved);

    // Decodes the codestream at in's read position. On success (0) *out is a new buffer of
    // 16-bit big-endian samples that the caller gives back with deleteBuffer; on failure (1)
    // *out is left as it was. The third argument is not used.
    int decode(mem_data* in, mem_data** out, std::uint8_t* reserved = nullptr);

    // Frees a buffer that decode handed out and sets *p to null; a null *p is left alone.
    static void deleteBuffer(mem_data** p);

private:
    SimpleRvlDecoderPrivate& members();
    const SimpleRvlDecoderPrivate& members() const;

    SimpleRvlDecoderPrivate* d_;
};

} // namespace Velzora::RVL
