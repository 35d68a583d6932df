/*
 * Implements the storage of the reference-counted string. Each block holds a header, then the
 * characters, a terminator and TSpareChars spare units that capacity never counts. Reserve is the
 * one way to a writable buffer: it allocates a first block, copies a shared block away before
 * writing, reuses a private block with room, or grows it with HeapResize. Length counts lazily and
 * caches the count in the header, InsertChars grows capacity by doubling, and the explicit
 * instantiations at the end are the only two forms these members are compiled for.
 */
#include "simple/string.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "simple/heap.h"

namespace Simple {

namespace {

// A null text counts as length 0; otherwise the units before the first zero are counted.
template <typename TChar>
int TextLength(const TChar* text) {
    if (!text) {
        return 0;
    }
    const TChar* end = text;
    while (*end) {
        ++end;
    }
    return static_cast<int>(end - text);
}

}  // namespace

template <typename TChar, int TSpareChars>
typename CStringT<TChar, TSpareChars>::SHeader* CStringT<TChar, TSpareChars>::AllocateBlock(int capacity) {
    // Bounds capacity so that the whole byte count below stays within INT_MAX. For char with 3
    // spare units and a 12-byte header that is INT_MAX - 12 - 1 - 3 characters.
    const size_t maxChars = (INT_MAX - sizeof(SHeader)) / sizeof(TChar) - 1 - TSpareChars;
    if (capacity < 0 || static_cast<size_t>(capacity) > maxChars) {
        return nullptr;
    }
    // One unit for the terminator plus the TSpareChars spare units, none of them part of capacity.
    const size_t bytes = sizeof(SHeader) + (static_cast<size_t>(capacity) + 1 + TSpareChars) * sizeof(TChar);
    SHeader* header = static_cast<SHeader*>(HeapAllocate(bytes));
    if (!header) {
        return nullptr;
    }
    header->references = 1;
    header->capacity = capacity;
    // Not counted yet: the caller either records a length with SetLength or Length counts it on
    // first use.
    header->length = -1;
    // The buffer is terminated at capacity even if the caller writes nothing into it.
    reinterpret_cast<TChar*>(header + 1)[capacity] = 0;
    return header;
}

template <typename TChar, int TSpareChars>
CStringT<TChar, TSpareChars>::CStringT(const CStringT& other) : m_chars(other.m_chars) {
    if (m_chars) {
        ++Header()->references;
    }
}

template <typename TChar, int TSpareChars>
CStringT<TChar, TSpareChars>::CStringT(const TChar* text) : m_chars(nullptr) {
    *this = text;
}

template <typename TChar, int TSpareChars>
CStringT<TChar, TSpareChars>& CStringT<TChar, TSpareChars>::operator=(const CStringT& other) {
    // Same block, including self-assignment: Release could otherwise free the block before it is
    // shared again.
    if (m_chars != other.m_chars) {
        Release();
        m_chars = other.m_chars;
        if (m_chars) {
            ++Header()->references;
        }
    }
    return *this;
}

template <typename TChar, int TSpareChars>
CStringT<TChar, TSpareChars>& CStringT<TChar, TSpareChars>::operator=(const TChar* text) {
    // Build the new content first: text may point into this string's own block.
    CStringT copy;
    // A null text, or a failed Reserve, leaves copy without storage, so the string ends up empty.
    if (text) {
        const int n = TextLength(text);
        TChar* buffer = copy.Reserve(n);
        if (buffer) {
            std::memcpy(buffer, text, n * sizeof(TChar));
            buffer[n] = 0;
            copy.SetLength(n);
        }
    }
    // Ownership moves from copy to this string; clearing copy.m_chars keeps copy's destructor from
    // releasing the block.
    Release();
    m_chars = copy.m_chars;
    copy.m_chars = nullptr;
    return *this;
}

template <typename TChar, int TSpareChars>
void CStringT<TChar, TSpareChars>::Release() {
    if (!m_chars) {
        return;
    }
    SHeader* header = Header();
    // The header is the start of the allocation, so the last holder frees the whole block.
    if (header->references <= 1) {
        HeapRelease(header);
    } else {
        --header->references;
    }
    m_chars = nullptr;
}

template <typename TChar, int TSpareChars>
TChar* CStringT<TChar, TSpareChars>::Reserve(int n) {
    if (n < 0) {
        return nullptr;
    }
    // Without storage the first block has a capacity of exactly n.
    if (!m_chars) {
        SHeader* header = AllocateBlock(n);
        if (!header) {
            return nullptr;
        }
        m_chars = reinterpret_cast<TChar*>(header + 1);
        return m_chars;
    }

    SHeader* header = Header();
    if (header->references > 1) {
        // Copy on write: the other sharers keep the old block untouched.
        SHeader* fresh = AllocateBlock(n);
        if (!fresh) {
            return nullptr;
        }
        TChar* chars = reinterpret_cast<TChar*>(fresh + 1);
        const int oldLength = Length();
        // The whole old text and its terminator when it fits, else the first n characters, ended
        // by the terminator AllocateBlock wrote at n: "hello" with n = 3 gives "hel".
        if (oldLength <= n) {
            std::memcpy(chars, m_chars, (oldLength + 1) * sizeof(TChar));
        } else {
            std::memcpy(chars, m_chars, n * sizeof(TChar));
        }
        // Only this holder's reference is dropped; the others still use the old block.
        --header->references;
        m_chars = chars;
        return m_chars;
    }

    // A sole owner with enough room keeps its block; the length is forgotten because the caller is
    // about to overwrite the text.
    if (n <= header->capacity) {
        header->length = -1;
        return m_chars;
    }

    const size_t maxChars = (INT_MAX - sizeof(SHeader)) / sizeof(TChar) - 1 - TSpareChars;
    if (static_cast<size_t>(n) > maxChars) {
        return nullptr;
    }
    const size_t bytes = sizeof(SHeader) + (static_cast<size_t>(n) + 1 + TSpareChars) * sizeof(TChar);
    // The block may move, so m_chars is taken from the result; on failure m_chars is left as it
    // was.
    SHeader* resized = static_cast<SHeader*>(HeapResize(header, bytes));
    if (!resized) {
        return nullptr;
    }
    resized->capacity = n;
    resized->length = -1;
    m_chars = reinterpret_cast<TChar*>(resized + 1);
    m_chars[n] = 0;
    return m_chars;
}

template <typename TChar, int TSpareChars>
int CStringT<TChar, TSpareChars>::Length() const {
    if (!m_chars) {
        return 0;
    }
    SHeader* header = Header();
    // The cached count lives in the shared header, so this const method can still store it.
    if (header->length < 0) {
        header->length = TextLength(m_chars);
    }
    return header->length;
}

template <typename TChar, int TSpareChars>
void CStringT<TChar, TSpareChars>::SetLength(int length) {
    if (m_chars) {
        Header()->length = length;
    }
}

template <typename TChar, int TSpareChars>
bool CStringT<TChar, TSpareChars>::InsertChars(int position, const TChar* text, int count) {
    const int length = Length();
    // Any negative position means the end.
    if (position < 0) {
        position = length;
    }
    // The second test keeps length + count from overflowing int.
    if (position > length || count > INT_MAX - length) {
        return false;
    }
    const int newLength = length + count;

    // Shared or missing storage: Reserve gives a private block of exactly newLength, and since
    // newLength is at least length it copies the whole old text.
    if (!m_chars || Header()->references > 1) {
        if (!Reserve(newLength)) {
            return false;
        }
    } else if (newLength > Header()->capacity) {
        const int capacity = Header()->capacity;
        // Capacity 10 needing 11 reserves 20, needing 25 reserves 25. Near INT_MAX the doubling is
        // clamped, and Reserve rejects anything above its limit.
        const int doubled = capacity > INT_MAX / 2 ? INT_MAX : capacity * 2;
        if (!Reserve(newLength > doubled ? newLength : doubled)) {
            return false;
        }
    }

    if (position < length) {
        // The regions overlap, hence memmove: "abcd" with position 1 and count 2 moves "bcd" to
        // index 3.
        std::memmove(m_chars + position + count, m_chars + position, (length - position) * sizeof(TChar));
    }
    if (count > 0) {
        std::memcpy(m_chars + position, text, count * sizeof(TChar));
    }
    m_chars[newLength] = 0;
    // The new length is known, so it is stored instead of being counted later.
    Header()->length = newLength;
    return true;
}

template <typename TChar, int TSpareChars>
bool CStringT<TChar, TSpareChars>::InsertText(int position, const TChar* text, int count) {
    // Growing may move the block, so text out of this string's own storage is
    // copied away first.
    if (m_chars && text >= m_chars && text <= m_chars + Header()->capacity) {
        // The text is copied into a separate block that no growth of this string can move.
        CStringT copy;
        TChar* buffer = copy.Reserve(count);
        if (!buffer) {
            return false;
        }
        std::memcpy(buffer, text, count * sizeof(TChar));
        buffer[count] = 0;
        return InsertChars(position, buffer, count);
    }
    return InsertChars(position, text, count);
}

bool CStringW::Insert(int position, const wchar_t* text, int count) {
    // A zero count succeeds at once and never touches the storage or the text.
    if (count == 0) {
        return true;
    }
    if (count < 0) {
        // Any negative count takes the whole text; a null text gives 0.
        count = TextLength(text);
    }
    return InsertText(position, text, count);
}

bool CStringA::Insert(int position, const char* text) {
    return InsertText(position, text, TextLength(text));
}

bool operator==(const CStringW& left, const CStringW& right) {
    // Lengths are compared first; two empty strings are equal whether or not they have storage.
    const int length = left.Length();
    if (length != right.Length()) {
        return false;
    }
    return length == 0 || std::memcmp(left.GetString(), right.GetString(), length * sizeof(wchar_t)) == 0;
}

// The member templates are defined only in this file, so only these two forms can be linked.
template class CStringT<wchar_t, 1>;
template class CStringT<char, 3>;

}  // namespace Simple
