#pragma once

namespace Simple {

// Reference-counted, copy-on-write string. The object is one pointer to the
// first character; a header of three ints (reference count, capacity, length)
// sits directly before it. Null means empty without storage. A length of -1
// means "not counted yet".
template <typename TChar, int TSpareChars>
class CStringT {
public:
    CStringT() : m_chars(nullptr) {}
    CStringT(const CStringT& other);
    CStringT(const TChar* text);
    ~CStringT() { Release(); }

    CStringT& operator=(const CStringT& other);
    CStringT& operator=(const TChar* text);

    // A writable buffer for at least n characters and a terminator, or null
    // when no memory could be had (the string is then unchanged).
    TChar* Reserve(int n);
    int Length() const;
    // Records the length of text written into a Reserve buffer.
    void SetLength(int length);
    void Release();

    const TChar* GetString() const { return m_chars; }
    operator const TChar*() const { return m_chars; }
    bool IsEmpty() const { return Length() == 0; }
    bool HasStorage() const { return m_chars != nullptr; }

    int GetCapacity() const { return m_chars ? Header()->capacity : 0; }
    int GetReferenceCount() const { return m_chars ? Header()->references : 0; }

protected:
    bool InsertText(int position, const TChar* text, int count);

private:
    struct SHeader {
        int references;
        int capacity;
        int length;
    };

    SHeader* Header() const { return reinterpret_cast<SHeader*>(m_chars) - 1; }
    static SHeader* AllocateBlock(int capacity);
    bool InsertChars(int position, const TChar* text, int count);

    TChar* m_chars;
};

class CStringW : public CStringT<wchar_t, 1> {
public:
    using CStringT::CStringT;
    using CStringT::operator=;

    // Inserts count characters of text at position (-1: at the end); a count
    // of -1 takes the whole text, 0 changes nothing. False when out of memory.
    bool Insert(int position, const wchar_t* text, int count = -1);
};

class CStringA : public CStringT<char, 3> {
public:
    using CStringT::CStringT;
    using CStringT::operator=;

    // Inserts the whole of text at position (-1: at the end). False when out
    // of memory.
    bool Insert(int position, const char* text);
};

bool operator==(const CStringW& left, const CStringW& right);

}  // namespace Simple
