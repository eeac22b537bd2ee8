#pragma once
// Adapt_IMessage: a script class implementing a protocol-buffers message.
//
// The script class (deriving from or implementing Google.Protobuf.IMessage) defines
// MergeFrom(input), WriteTo(output) and CalculateSize(); this adaptor forwards to them
// through MyAdaptor's method table, handing the script Google.Protobuf.CodedInputStream and
// CodedOutputStream objects over libprotobuf's coded streams. A stream object is valid only
// during the call it was passed to; using it later raises an error. Serialize/Parse give the
// message's wire bytes. Main thread only.
#include <string>

#include <google/protobuf/io/coded_stream.h>

#include "app/AdaptHelper.h"

namespace Core {

class Adapt_IMessage final : public MyAdaptor {
public:
    explicit Adapt_IMessage(Script::ScriptObject instance) : MyAdaptor(std::move(instance)) {}

    void MergeFrom(google::protobuf::io::CodedInputStream& input);
    void WriteTo(google::protobuf::io::CodedOutputStream& output);
    int CalculateSize();

    // Wire bytes of the message (CalculateSize, then WriteTo; a size mismatch is an error).
    std::string Serialize();
    // Merges wire bytes into the message; false (with the reason logged) when they are bad.
    bool Parse(const std::string& bytes);

    // Binds the stream classes and Google.Protobuf helpers (Serialize, Parse, tag helpers).
    static void Register(lua_State* L);

protected:
    std::vector<AdaptHelper::AdaptMethod> GetAdaptMethods() override;
};

}  // namespace Core
