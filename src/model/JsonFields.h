#pragma once

// One table of fields per record drives both its JSON writer and its reader, so each key is named
// once. A table lists its fields in ascending key order, the order they are written in.

#include "model/JsonValue.h"
#include "model/JsonWriter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

// What a missing or null key of a field that is not optional means: an error of a strict record;
// the field's default in a lenient one. Optional fields are absent then in both.
enum class Reading { Strict, Lenient };

template <typename R> struct JsonField {
    std::string_view key;
    // Writes the key and the value; nothing for an absent optional.
    void (*write)(JsonWriter& out, std::string_view key, const R& record);
    // Reads the value of a key that is present and not null.
    void (*read)(const JsonValue& value, R& record);
    // Settles a missing or null key; false when that is an error.
    bool (*missing)(R& record, Reading reading);
    // Written only by a writer told to write secrets.
    bool secret = false;
};

namespace JsonFieldsDetail {

template <typename> struct Member;
template <typename R, typename T> struct Member<T R::*> {
    using Record = R;
    using Type = T;
};

template <typename T> struct Optional : std::false_type {};
template <typename T> struct Optional<std::optional<T>> : std::true_type {};

} // namespace JsonFieldsDetail

// The field stored under `key` as the record's `member`.
template <auto member>
constexpr JsonField<typename JsonFieldsDetail::Member<decltype(member)>::Record>
jsonField(std::string_view key) {
    using R = typename JsonFieldsDetail::Member<decltype(member)>::Record;
    using T = typename JsonFieldsDetail::Member<decltype(member)>::Type;
    constexpr bool optional = JsonFieldsDetail::Optional<T>::value;
    return JsonField<R>{
        key,
        [](JsonWriter& out, std::string_view name, const R& record) {
            if constexpr (optional) {
                if (record.*member) {
                    out.key(name);
                    out.write(*(record.*member));
                }
            } else {
                out.key(name);
                out.write(record.*member);
            }
        },
        [](const JsonValue& value, R& record) {
            if constexpr (optional) {
                typename T::value_type read;
                decode(value, read);
                record.*member = std::move(read);
            } else {
                decode(value, record.*member);
            }
        },
        [](R& record, Reading reading) {
            if constexpr (optional) {
                (record.*member).reset();
                return true;
            } else {
                return reading == Reading::Lenient;
            }
        },
    };
}

template <typename R, size_t N> constexpr bool keysAscending(const std::array<JsonField<R>, N>& fields) {
    for (size_t i = 1; i < N; ++i) {
        if (!(fields[i - 1].key < fields[i].key)) {
            return false;
        }
    }
    return true;
}

template <typename R, size_t N>
void writeRecord(JsonWriter& out, const R& record, const std::array<JsonField<R>, N>& fields) {
    out.beginObject();
    for (const JsonField<R>& field : fields) {
        if (!field.secret || out.writesSecrets()) {
            field.write(out, field.key, record);
        }
    }
    out.endObject();
}

// Reads the object's members into `record`; keys that no field has are passed over. A lenient
// record starts from its defaults.
template <typename R, size_t N>
void readRecord(const JsonValue& object, R& record, const std::array<JsonField<R>, N>& fields,
                Reading reading) {
    static_assert(N <= 64, "one bit per field");
    if (reading == Reading::Lenient) {
        record = R();
    }
    quint64 read = 0;
    size_t next = 0;
    object.forEachMember([&](std::string_view key, const JsonValue& value) {
        // Stored keys come in the table's order, some left out: the field is looked for onwards
        // from the last one found first, one comparison a field.
        size_t index = next;
        int order = 1;
        while (index < N && (order = fields[index].key.compare(key)) < 0) {
            ++index;
        }
        if (order != 0) {
            const auto found =
                std::lower_bound(fields.begin(), fields.end(), key,
                                 [](const JsonField<R>& field, std::string_view k) { return field.key < k; });
            if (found == fields.end() || found->key != key) {
                return;
            }
            index = static_cast<size_t>(found - fields.begin());
        }
        next = index + 1;
        if (!value.isNull()) {
            fields[index].read(value, record);
            read |= quint64(1) << index;
        }
    });
    for (size_t i = 0; i < N; ++i) {
        if (!(read & (quint64(1) << i)) && !fields[i].missing(record, reading)) {
            object.failMissing(fields[i].key);
        }
    }
}
