#include "scan/vst3/vst3_class_texts.h"

#include <cstring>

#include "scan/plugin_text.h"

namespace {

// The bytes of a fixed array up to its zero or its size.
size_t ArrayTextLength(const char* units, size_t size) {
    const void* zero = std::memchr(units, 0, size);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - units) : size;
}

template <size_t TSize>
bool ArrayTextIs(const char (&units)[TSize], const char* text) {
    const size_t length = ArrayTextLength(units, TSize);
    return length == std::strlen(text) && std::memcmp(units, text, length) == 0;
}

// "Fx|Delay" gives "Fx" and "Delay"; empty parts are left out.
template <size_t TSize>
void SplitSubCategories(const char (&units)[TSize], CVst3ClassInfo& info) {
    const size_t length = ArrayTextLength(units, TSize);
    info.subCategoryCount = 0;
    info.instrument = false;
    size_t start = 0;
    while (start < length && info.subCategoryCount < kMaxVst3SubCategories) {
        const void* bar = std::memchr(units + start, '|', length - start);
        const size_t end = bar ? static_cast<size_t>(static_cast<const char*>(bar) - units) : length;
        if (end > start) {
            const size_t partLength = end - start;
            info.instrument = info.instrument || (partLength == std::strlen(Vst3::kInstrumentSubCategory) &&
                                                  std::memcmp(units + start, Vst3::kInstrumentSubCategory,
                                                              partLength) == 0);
            info.subCategories[info.subCategoryCount++] =
                Utf8ArrayToWide(units + start, static_cast<int>(partLength));
        }
        start = end + 1;
    }
}

template <typename TAnswer>
void FillFirstVersion(const TAnswer& answer, CVst3ClassInfo& info) {
    std::memcpy(info.cid, answer.cid, sizeof(info.cid));
    info.cardinality = answer.cardinality;
    info.category = Utf8ArrayToWide(answer.category, sizeof(answer.category));
    info.audioModule = ArrayTextIs(answer.category, Vst3::kVstAudioEffectClass);
}

}  // namespace

void FillClassInfo(const Vst3::PClassInfo& answer, CVst3ClassInfo& info) {
    FillFirstVersion(answer, info);
    info.name = Utf8ArrayToWide(answer.name, sizeof(answer.name));
}

void FillClassInfo(const Vst3::PClassInfo2& answer, CVst3ClassInfo& info) {
    FillFirstVersion(answer, info);
    info.name = Utf8ArrayToWide(answer.name, sizeof(answer.name));
    info.classFlags = answer.classFlags;
    SplitSubCategories(answer.subCategories, info);
    info.vendor = Utf8ArrayToWide(answer.vendor, sizeof(answer.vendor));
    info.version = Utf8ArrayToWide(answer.version, sizeof(answer.version));
    info.sdkVersion = Utf8ArrayToWide(answer.sdkVersion, sizeof(answer.sdkVersion));
}

void FillClassInfo(const Vst3::PClassInfoW& answer, CVst3ClassInfo& info) {
    const int units = Vst3::PClassInfo2::kVersionSize;
    FillFirstVersion(answer, info);
    info.name = Utf16ArrayToWide(answer.name, Vst3::PClassInfo::kNameSize);
    info.classFlags = answer.classFlags;
    SplitSubCategories(answer.subCategories, info);
    info.vendor = Utf16ArrayToWide(answer.vendor, Vst3::PClassInfo2::kVendorSize);
    info.version = Utf16ArrayToWide(answer.version, units);
    info.sdkVersion = Utf16ArrayToWide(answer.sdkVersion, units);
}
