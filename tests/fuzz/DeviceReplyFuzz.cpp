// Feeds arbitrary bytes to the reply reader as the transport would hand them over, then reads
// every member of whatever parsed the way the operations do.
#include "device/DeviceReply.h"
#include "device/ReplyText.h"

#include "platform/Error.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace orvento;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every read the operations make, on every member and element, for two sets of separators.
void ReadEverything(const JsonValue& root)
{
    const RegionalSettings settings[] = { RegionalSettings::English(), RegionalSettings::Turkish() };
    std::vector<const JsonValue*> pending { &root };
    while (!pending.empty()) {
        const JsonValue* value = pending.back();
        pending.pop_back();
        for (const JsonValue& member : value->Members()) {
            // Lookup finds the first member of a name, never a later one.
            const JsonValue* first = value->Find(member.Name());
            Check(first != nullptr && first <= &member && first->Name() == member.Name());
            QString text;
            const bool found = TryGetText(*value, member.Name(), text);
            Check(found == (!first->IsObject() && !first->IsArray()));
            for (const RegionalSettings& regional : settings) {
                bool flag = false;
                TryGetBool(*value, member.Name(), flag, regional);
                ValueText(&member, regional);
            }
            try {
                Check(ObjectMember(*value, member.Name()) != nullptr);
            } catch (const Error& e) {
                Check(e.Message() == u"Invalid class typecast");
            }
            try {
                Check(ArrayMember(*value, member.Name()) != nullptr);
            } catch (const Error& e) {
                Check(e.Message() == u"Invalid class typecast");
            }
            pending.push_back(&member);
        }
        for (const JsonValue& element : value->Elements()) {
            try {
                Check(AsObject(element).IsObject());
            } catch (const Error& e) {
                Check(e.Message() == u"Invalid class typecast");
            }
            pending.push_back(&element);
        }
    }
    for (const RegionalSettings& regional : settings)
        ReplyHasError(root, regional);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = DecodeReplyText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), "");
    try {
        const DeviceReply reply = DeviceReply::Parse(text);
        Check(reply.Root().IsObject());
        ReadEverything(reply.Root());
    } catch (const Error& e) {
        Check(!e.Message().isEmpty());
    }
    return 0;
}
