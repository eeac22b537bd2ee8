/*
 * Lets a script class act as a protocol-buffers message by lending it libprotobuf's coded streams
 * for the length of a call. Serialize and Parse build a stream over a string and hand it to
 * WriteTo or MergeFrom, which wrap it in a shared reference, push that to Lua and run the script
 * method through Invoke. The script then works field by field through the functions bound in
 * Register. Its size helpers have to agree with its writers, because Serialize compares the two
 * totals.
 */
#include "app/Adapt_IMessage.h"

#include <cstring>
#include <stdexcept>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include "engine/Log.h"
#include "script/Binding.h"

namespace Core {

namespace {
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using WireFormatLite = google::protobuf::internal::WireFormatLite;

// Stream objects handed to script code: valid only during the call they were passed to.
struct InputStreamRef {
    // Null once the call has ended, although script code may still hold the object.
    CodedInputStream* stream = nullptr;
    CodedInputStream& Get() const {
        if (!stream) {
            throw std::runtime_error("a CodedInputStream is only valid during the call it was passed to");
        }
        return *stream;
    }
};
struct OutputStreamRef {
    CodedOutputStream* stream = nullptr;
    CodedOutputStream& Get() const {
        if (!stream) {
            throw std::runtime_error("a CodedOutputStream is only valid during the call it was passed to");
        }
        return *stream;
    }
};

[[noreturn]] void Malformed() {
    throw std::runtime_error("truncated or malformed protocol-buffers message");
}

// The 32-bit readers narrow this result. An int32 of -1 arrives as ten bytes with all 64 bits set,
// and the cast keeps the low 32, which is -1 again.
std::uint64_t ReadVarint64(InputStreamRef& in) {
    std::uint64_t v = 0;
    if (!in.Get().ReadVarint64(&v)) {
        Malformed();
    }
    return v;
}

std::string ReadLengthDelimited(InputStreamRef& in) {
    std::uint32_t size = 0;
    if (!in.Get().ReadVarint32(&size)) {
        Malformed();
    }
    std::string s;
    // A length above 2147483647 turns negative in the cast, and ReadString refuses negative sizes.
    if (!in.Get().ReadString(&s, static_cast<int>(size))) {
        Malformed();
    }
    return s;
}

void WriteLengthDelimited(OutputStreamRef& out, const std::string& s) {
    // The prefix counts bytes, not characters: "abc" is written as 3 followed by its three bytes,
    // four in all.
    out.Get().WriteVarint32(static_cast<std::uint32_t>(s.size()));
    out.Get().WriteString(s);
}

// Shares the reference with the script object and clears its stream pointer on leaving the scope,
// also when the call throws. A reference the script has kept then raises an error instead of
// reaching a stream that is gone.
template <class Ref, class Stream>
struct ScopedRef {
    std::shared_ptr<Ref> ref;
    explicit ScopedRef(Stream& s) : ref(std::make_shared<Ref>(Ref{&s})) {}
    ~ScopedRef() { ref->stream = nullptr; }
};
}  // namespace

// The order is the index passed to Invoke: 0 is MergeFrom, 1 is WriteTo and 2 is CalculateSize.
// Reordering the entries means changing those calls too.
std::vector<AdaptHelper::AdaptMethod> Adapt_IMessage::GetAdaptMethods() {
    return {{"MergeFrom", 1, {}}, {"WriteTo", 1, {}}, {"CalculateSize", 0, {}}};
}

void Adapt_IMessage::MergeFrom(CodedInputStream& input) {
    ScopedRef<InputStreamRef, CodedInputStream> scoped(input);
    Invoke(0, [&](lua_State* L) {
        Script::PushShared<InputStreamRef>(L, scoped.ref);
        return 1;
    });
}

void Adapt_IMessage::WriteTo(CodedOutputStream& output) {
    ScopedRef<OutputStreamRef, CodedOutputStream> scoped(output);
    Invoke(1, [&](lua_State* L) {
        Script::PushShared<OutputStreamRef>(L, scoped.ref);
        return 1;
    });
}

int Adapt_IMessage::CalculateSize() {
    const auto size = Invoke(2, Script::ScriptArgs{});
    const auto n = size.AsInteger();
    // The upper bound of 1073741824 keeps the cast to int lossless, and a script method that
    // returns nothing is caught as nil.
    if (size.IsNil() || n < 0 || n > (1 << 30)) {
        throw std::runtime_error("CalculateSize returned no valid size");
    }
    return static_cast<int>(n);
}

std::string Adapt_IMessage::Serialize() {
    const int size = CalculateSize();
    std::string out;
    int written = 0;
    {
        // The stream objects live in their own block so that both are finished with the string
        // before it is returned.
        google::protobuf::io::StringOutputStream sink(&out);
        CodedOutputStream coded(&sink);
        WriteTo(coded);
        // The sink grows the string ahead of the writing. Trim gives the unused tail back, so the
        // string ends at the last byte written.
        coded.Trim();
        written = static_cast<int>(coded.ByteCount());
    }
    // Catches a script whose two methods disagree, for example one that counts 5 bytes but writes
    // 6.
    if (written != size) {
        throw std::runtime_error("WriteTo wrote " + std::to_string(written) + " bytes, CalculateSize said " +
                                 std::to_string(size));
    }
    return out;
}

bool Adapt_IMessage::Parse(const std::string& bytes) {
    // Reads the caller's bytes in place, without a copy, so they have to outlive the parse.
    google::protobuf::io::ArrayInputStream source(bytes.data(), static_cast<int>(bytes.size()));
    CodedInputStream coded(&source);
    try {
        MergeFrom(coded);
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("protocol-buffers message not parsed: ") + e.what());
        // Nothing is rolled back: fields the script merged before the failure stay in the message.
        return false;
    }
    return true;
}

void Adapt_IMessage::Register(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    Class<InputStreamRef>(L, "Google.Protobuf.CodedInputStream")
        .Method("ReadTag", [](InputStreamRef& in) { return in.Get().ReadTag(); })
        .Method("ReadInt32", [](InputStreamRef& in) { return static_cast<std::int32_t>(ReadVarint64(in)); })
        .Method("ReadInt64", [](InputStreamRef& in) { return static_cast<std::int64_t>(ReadVarint64(in)); })
        .Method("ReadUInt32", [](InputStreamRef& in) { return static_cast<std::uint32_t>(ReadVarint64(in)); })
        .Method("ReadBool", [](InputStreamRef& in) { return ReadVarint64(in) != 0; })
        .Method("ReadString", [](InputStreamRef& in) { return ReadLengthDelimited(in); })
        .Method("ReadBytes", [](InputStreamRef& in) { return ReadLengthDelimited(in); })
        .Method("ReadFloat",
                [](InputStreamRef& in) {
                    // The wire holds the float's four bytes in little-endian order. They are read
                    // as an integer and the bit pattern is copied over, as a cast would convert
                    // the value instead.
                    std::uint32_t bits = 0;
                    if (!in.Get().ReadLittleEndian32(&bits)) {
                        Malformed();
                    }
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    return f;
                })
        .Method("ReadDouble",
                [](InputStreamRef& in) {
                    std::uint64_t bits = 0;
                    if (!in.Get().ReadLittleEndian64(&bits)) {
                        Malformed();
                    }
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    return d;
                })
        .Method("SkipField", [](InputStreamRef& in, std::uint32_t tag) {
            // The low three bits of the tag choose how much to skip. Tag 18 is field 2 with wire
            // type 2, so a length is read and that many bytes are passed over.
            if (!WireFormatLite::SkipField(&in.Get(), tag)) {
                Malformed();
            }
        });
    // WriteInt32 sign-extends to 64 bits, and ComputeInt32Size counts the same way: 5 takes one
    // byte, -5 takes ten.
    Class<OutputStreamRef>(L, "Google.Protobuf.CodedOutputStream")
        .Method("WriteTag", [](OutputStreamRef& out, std::uint32_t tag) { out.Get().WriteTag(tag); })
        .Method("WriteInt32",
                [](OutputStreamRef& out, std::int32_t v) { out.Get().WriteVarint32SignExtended(v); })
        .Method("WriteInt64", [](OutputStreamRef& out,
                                 std::int64_t v) { out.Get().WriteVarint64(static_cast<std::uint64_t>(v)); })
        .Method("WriteUInt32", [](OutputStreamRef& out, std::uint32_t v) { out.Get().WriteVarint32(v); })
        .Method("WriteBool", [](OutputStreamRef& out, bool v) { out.Get().WriteVarint32(v ? 1 : 0); })
        .Method("WriteString",
                [](OutputStreamRef& out, const std::string& s) { WriteLengthDelimited(out, s); })
        .Method("WriteBytes",
                [](OutputStreamRef& out, const std::string& s) { WriteLengthDelimited(out, s); })
        .Method("WriteFloat",
                [](OutputStreamRef& out, float f) {
                    std::uint32_t bits;
                    std::memcpy(&bits, &f, sizeof bits);
                    out.Get().WriteLittleEndian32(bits);
                })
        .Method("WriteDouble",
                [](OutputStreamRef& out, double d) {
                    std::uint64_t bits;
                    std::memcpy(&bits, &d, sizeof bits);
                    out.Get().WriteLittleEndian64(bits);
                })
        .Function("ComputeTagSize",
                  [](int field) {
                      // The wire type only fills the low three bits and can't change the length,
                      // so it is left out. Field 15 gives 120 and one byte, field 16 gives 128 and
                      // two.
                      return static_cast<int>(
                          CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(field) << 3));
                  })
        .Function(
            "ComputeInt32Size",
            [](std::int32_t v) { return static_cast<int>(CodedOutputStream::VarintSize32SignExtended(v)); })
        .Function("ComputeInt64Size",
                  [](std::int64_t v) {
                      // A negative value becomes a huge unsigned one and takes ten bytes, as it
                      // does in WriteInt64.
                      return static_cast<int>(CodedOutputStream::VarintSize64(static_cast<std::uint64_t>(v)));
                  })
        .Function("ComputeUInt32Size",
                  [](std::uint32_t v) { return static_cast<int>(CodedOutputStream::VarintSize32(v)); })
        .Function("ComputeBoolSize", [](bool) { return 1; })
        .Function("ComputeStringSize",
                  [](const std::string& s) {
                      // Covers the length prefix as well: 3 bytes of text give 4, and 200 bytes
                      // give 202, since 200 needs a two-byte prefix.
                      return static_cast<int>(
                          CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(s.size())) + s.size());
                  })
        .Function("ComputeFloatSize", [](float) { return 4; })
        .Function("ComputeDoubleSize", [](double) { return 8; });
    Class<Adapt_IMessage>(L, "Google.Protobuf.IMessageAdaptor").Property("instance", [](Adapt_IMessage& a) {
        return a.Instance();
    });
    Static(L, "Google.Protobuf.WireFormat").Function("MakeTag", [](int field, int wireType) {
        if (field <= 0 || wireType < 0 || wireType > 5) {
            throw std::invalid_argument("bad field number or wire type");
        }
        // Field 2 with wire type 2 gives 16 | 2, which is 18.
        return (static_cast<std::uint32_t>(field) << 3) | static_cast<std::uint32_t>(wireType);
    });
    // Both helpers wrap the message in a temporary adaptor, so the script methods are looked up
    // again on each call.
    Static(L, "Google.Protobuf")
        .Function("Serialize",
                  [](Script::ScriptObject message) { return Adapt_IMessage(std::move(message)).Serialize(); })
        .Function("Parse", [](Script::ScriptObject message, const std::string& bytes) {
            return Adapt_IMessage(std::move(message)).Parse(bytes);
        });
    // The native interface script message classes implement.
    Script::Detail::PushNamespace(L, "Google.Protobuf.IMessage");
    // Each value is pushed above the interface table, which is why the table is at -2; setting the
    // field pops the value again.
    lua_pushliteral(L, "Google.Protobuf.IMessage");
    lua_setfield(L, -2, "__native");
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "__interface");
    lua_pop(L, 1);
}

}  // namespace Core
