#pragma once

// The checking JSON parser: a whole document of UTF-8 JSON parsed in place, into memory of its own.

#include "model/JsonError.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>

#include <rapidjson/document.h>

// The memory of a parsed document, in one block: its text, which the reader parses in place and
// follows with NULs, and then the first chunk of the document's values.
class JsonDocumentMemory {
public:
    explicit JsonDocumentMemory(size_t textSize);

protected:
    struct FreeBlock {
        void operator()(char* block) const;
    };
    size_t m_textSize;
    std::unique_ptr<char, FreeBlock> m_block; // outlives the pool, whose first chunk it holds
    rapidjson::MemoryPoolAllocator<> m_pool;
};

// A document together with the text its strings point into: made for a text of a given size,
// filled, then parsed.
class JsonDocument : private JsonDocumentMemory, public rapidjson::Document {
public:
    explicit JsonDocument(size_t textSize)
        : JsonDocumentMemory(textSize)
        , rapidjson::Document(&m_pool) {}
    char* text() { return m_block.get(); }
    size_t textSize() const { return m_textSize; }

    // Parses the text in place; throws DecodeError on anything but one whole document of UTF-8
    // JSON: malformed JSON, bytes that are not UTF-8, control bytes outside escapes, anything after
    // the value, a key twice in one object, a number beyond the range of a double. Numbers read
    // exactly (the nearest double to their text).
    void parse();
};

// A copy of the bytes as the text of a document, not parsed yet.
std::unique_ptr<JsonDocument> jsonText(const QByteArray& bytes);
// The same, parsed (JsonDocument::parse()).
std::unique_ptr<JsonDocument> parseJson(const QByteArray& bytes);
// The whole content of an open file as the text of a document, not parsed yet; null when it
// cannot be read.
std::unique_ptr<JsonDocument> readJsonText(QIODevice& file);
