// SHA-512 through the system's own hashing (CNG).
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bcrypt.h>

#include <cstddef>

namespace vantory::platform {

namespace {

constexpr ULONG kDigestSize = 64;

class Algorithm {
public:
    Algorithm() {
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA512_ALGORITHM, nullptr, 0))) {
            handle_ = nullptr;
        }
    }
    ~Algorithm() {
        if (handle_ != nullptr) {
            ::BCryptCloseAlgorithmProvider(handle_, 0);
        }
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Hash {
public:
    // No object buffer of ours: the system keeps the state itself.
    explicit Hash(BCRYPT_ALG_HANDLE algorithm) {
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &handle_, nullptr, 0, nullptr, 0, 0))) {
            handle_ = nullptr;
        }
    }
    ~Hash() {
        if (handle_ != nullptr) {
            ::BCryptDestroyHash(handle_);
        }
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    BCRYPT_HASH_HANDLE get() const { return handle_; }

private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

// Create, hash and finish rather than BCryptHash, which Windows 7 and 8 lack:
// importing it would keep the DLL from loading there at all.
bool Sha512(const void* data, std::size_t size, unsigned char digest[64]) {
    const Algorithm algorithm;
    if (algorithm.get() == nullptr) {
        return false;
    }
    const Hash hash(algorithm.get());
    if (hash.get() == nullptr) {
        return false;
    }
    // The system takes at most a ULONG of input per call, and never writes
    // to it.
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    std::size_t left = size;
    while (left > 0) {
        const ULONG chunk = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        if (!BCRYPT_SUCCESS(::BCryptHashData(hash.get(), bytes, chunk, 0))) {
            return false;
        }
        bytes += chunk;
        left -= chunk;
    }
    return BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest, kDigestSize, 0));
}

}  // namespace vantory::platform
