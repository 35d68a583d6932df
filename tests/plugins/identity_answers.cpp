#include "tests/plugins/identity_answers.h"

#include <cstring>

namespace {

// Unknown abilities get VST's "don't know".
int32_t AnswerCanDo(const SCanDoAnswers& answers, const char* ability) {
    if (!ability) {
        return 0;
    }
    if (strcmp(ability, "receiveVstMidiEvent") == 0) {
        return answers.receiveVstMidiEvent;
    }
    if (strcmp(ability, "receiveVstEvents") == 0) {
        return answers.receiveVstEvents;
    }
    if (strcmp(ability, "sendVstMidiEvent") == 0) {
        return answers.sendVstMidiEvent;
    }
    if (strcmp(ability, "sendVstEvents") == 0) {
        return answers.sendVstEvents;
    }
    return 0;
}

}  // namespace

void CopyTextAnswer(void* data, const char* text) {
    if (!data) {
        return;
    }
    char* buffer = static_cast<char*>(data);
    const size_t length = strnlen(text, kTextAnswerSize - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

intptr_t AnswerIdentityQuery(const SFixtureIdentity& identity, int32_t opcode, void* data) {
    switch (opcode) {
        case effGetEffectName:
            CopyTextAnswer(data, identity.name);
            return 1;
        case effGetVendorString:
            CopyTextAnswer(data, identity.vendor);
            return 1;
        case effGetProductString:
            CopyTextAnswer(data, identity.product);
            return 1;
        case effGetPlugCategory:
            return identity.category;
        case effCanDo:
            return AnswerCanDo(identity.canDo, static_cast<const char*>(data));
        case effGetVendorVersion:
            return identity.vendorVersion;
        default:
            return 0;
    }
}
