// The game's Scaleform runtime as the plugin uses it: the value record, the
// argument record of a native function, and the handler base. The movie and
// value operations are entries of the one table (host/table.h).
//
// These are layouts the host reads, so they carry their offsets and are
// checked. Classes whose virtual table the host calls hold no virtual
// destructor: GCC and MinGW give one two slots where MSVC, and so the game,
// gives one. Slot 0 is declared as the one MSVC deleting destructor instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantory {

struct ObjectInterface;
struct Movie;

struct GFxValue {
    enum Kind : std::uint32_t {
        kUndefined = 0,
        kNull = 1,
        kBool = 2,
        kInt = 3,
        kUInt = 4,
        kNumber = 5,
        kString = 6,
        kWideString = 7,
        kObject = 8,
        kArray = 9,
        kDisplayObject = 10,
    };
    static constexpr std::uint32_t kManaged = 0x40;
    static constexpr std::uint32_t kKindMask = 0x8F;

    union Payload {
        bool boolean;
        std::int32_t int32;
        std::uint32_t uint32;
        double number;
        const char* string;                // a plain String
        const char* const* managedString;  // a Managed String: one more indirection
        void* data;                        // the runtime's handle of an object, array or display object
    };

    ObjectInterface* objectInterface = nullptr;  // 00: null in values the plugin builds
    std::uint32_t type = kUndefined;             // 08
    std::uint32_t pad0C = 0;                     // 0C
    Payload payload{};                           // 10
    std::uint64_t reserved = 0;                  // 18: zero in built values

    std::uint32_t kind() const { return type & kKindMask; }
    bool IsManaged() const { return (type & kManaged) != 0; }
    bool IsDisplayObject() const { return kind() == kDisplayObject; }

    // The characters of a String value, through the extra indirection when
    // Managed; null for any other kind or a String without text.
    const char* StringText() const {
        if (kind() != kString) {
            return nullptr;
        }
        if (IsManaged()) {
            return payload.managedString != nullptr ? *payload.managedString : nullptr;
        }
        return payload.string;
    }

    // Plain values for building arguments and members; none is Managed.
    static GFxValue Bool(bool value) {
        GFxValue v;
        v.type = kBool;
        v.payload.boolean = value;
        return v;
    }
    static GFxValue Int(std::int32_t value) {
        GFxValue v;
        v.type = kInt;
        v.payload.int32 = value;
        return v;
    }
    static GFxValue UInt(std::uint32_t value) {
        GFxValue v;
        v.type = kUInt;
        v.payload.uint32 = value;
        return v;
    }
    static GFxValue Number(double value) {
        GFxValue v;
        v.type = kNumber;
        v.payload.number = value;
        return v;
    }
    static GFxValue String(const char* text) {
        GFxValue v;
        v.type = kString;
        v.payload.string = text;
        return v;
    }
    static GFxValue MakeNull() {
        GFxValue v;
        v.type = kNull;
        return v;
    }
};
static_assert(sizeof(GFxValue) == 0x20);
static_assert(offsetof(GFxValue, objectInterface) == 0x00);
static_assert(offsetof(GFxValue, type) == 0x08);
static_assert(offsetof(GFxValue, payload) == 0x10);
static_assert(offsetof(GFxValue, reserved) == 0x18);

// The runtime's object behind a value's operations, and the root of a movie.
// The plugin reaches both only through the table's entries (host/table.h):
// their virtual tables, when an entry names a slot, are the game build's.
struct ObjectInterface {
    void* const* vtable;  // 00
};

struct Movie {
    void* const* vtable;  // 00
};

// A movie's view (GFxMovieView), as the host hands it to the plugin. The
// movie operations are virtual functions of its movie root (movieRoot /
// asMovieRoot), not of the view: the view's own table is another one, and
// 0x10 is the table pointer of one of its bases.
struct MovieView {
    void* vtable;         // 00
    std::uint64_t unk08;  // 08
    void* unk10;          // 10: StateBag's table
    Movie* movieRoot;     // 18
};
static_assert(offsetof(MovieView, movieRoot) == 0x18);

// The record handed to every native function the movies call.
struct FunctionArgs {
    GFxValue* result;       // 00
    MovieView* movie;       // 08
    void* thisValue;        // 10: not read
    void* argsWithThis;     // 18: not read
    GFxValue* args;         // 20
    std::uint32_t numArgs;  // 28
};
static_assert(offsetof(FunctionArgs, result) == 0x00);
static_assert(offsetof(FunctionArgs, movie) == 0x08);
static_assert(offsetof(FunctionArgs, args) == 0x20);
static_assert(offsetof(FunctionArgs, numArgs) == 0x28);

// The reference-counted base of Scaleform objects. Slot 0 is MSVC's deleting
// destructor: it destroys the object and, when bit 0 of `flags` is set, frees it.
// What the game calls lets no exception out, which noexcept here holds every
// override to.
class GRefCountImplCore {
public:
    virtual void* DeletingDestructor(unsigned int flags) noexcept = 0;  // 00

    std::int32_t refCount = 1;  // 08

protected:
    GRefCountImplCore() = default;
    ~GRefCountImplCore() = default;
};
class GRefCountImpl : public GRefCountImplCore {
protected:
    ~GRefCountImpl() = default;
};
class GRefCountBaseStatImpl : public GRefCountImpl {
protected:
    ~GRefCountBaseStatImpl() = default;
};
class GRefCountBase : public GRefCountBaseStatImpl {
protected:
    ~GRefCountBase() = default;
};

class GFxFunctionHandler : public GRefCountBase {
public:
    virtual void Invoke(FunctionArgs* args) noexcept = 0;  // 01

protected:
    ~GFxFunctionHandler() = default;
};

}  // namespace vantory
