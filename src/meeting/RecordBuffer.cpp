/*
 * A row copy kept in three parallel vectors, with name, type and value at the same index. blank
 * builds the field list from the table's fields, load fills it from the current row, and save
 * writes it back by field name, skipping any name the table lacks. operator[] finds a value by
 * exact field name.
 */
#include "meeting/RecordBuffer.h"

#include "store/engine/Table.h"

#include <algorithm>
#include <cassert>

namespace meeting {

void RecordBuffer::blank(const store::Table &table)
{
    // The three vectors are rebuilt together, so an index means the same field in each.
    m_names.clear();
    m_types.clear();
    m_values.clear();
    for (const auto &f : table.fields()) {
        if (f.type == 'M')
            continue;
        m_names.push_back(f.name);
        m_types.push_back(f.type);
        Value v;
        // Character fields start as blanks of the field's width. Other types keep the Value
        // defaults: 0, an empty date, and no logical value.
        if (f.type == 'C')
            v.text.assign(f.length, ' ');
        m_values.push_back(v);
    }
}

void RecordBuffer::load(const store::Table &table)
{
    // Blanking first supplies the field list. Each field is then looked up by name in the table.
    blank(table);
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const int f = table.fieldIndex(m_names[i]);
        Value &v = m_values[i];
        switch (m_types[i]) {
        case 'C':
            v.text = table.getString(f);
            break;
        case 'N':
        case 'F':
            v.number = table.getNumber(f);
            break;
        case 'D':
            // A date with no value loads as an empty Date.
            v.date = table.getDate(f).value_or(core::Date());
            break;
        case 'L':
            v.logical = table.getLogical(f);
            break;
        // Unknown types are carried as text, and save writes them back as text through its default
        // case.
        default:
            v.text = table.getString(f);
        }
    }
}

core::Status RecordBuffer::save(store::Table &table) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const int f = table.fieldIndex(m_names[i]);
        // A field the table lacks is skipped, so a buffer saved to another table writes only the
        // fields both share.
        if (f < 0)
            continue;
        const Value &v = m_values[i];
        switch (m_types[i]) {
        case 'N':
        case 'F':
            STORE_RETURN_IF_ERROR(table.setNumber(f, v.number));
            break;
        case 'D':
            STORE_RETURN_IF_ERROR(table.setDate(f, v.date));
            break;
        case 'L':
            STORE_RETURN_IF_ERROR(table.setLogical(f, v.logical));
            break;
        default:
            STORE_RETURN_IF_ERROR(table.setString(f, v.text));
        }
    }
    return core::Status::ok();
}

RecordBuffer::Value &RecordBuffer::operator[](const std::string &field)
{
    // Linear search by exact name. Asking for a field that was never blanked or loaded trips the
    // assert.
    const auto it = std::find(m_names.begin(), m_names.end(), field);
    assert(it != m_names.end());
    return m_values[std::size_t(it - m_names.begin())];
}

const RecordBuffer::Value &RecordBuffer::operator[](const std::string &field) const
{
    // The non-const lookup only reads, so the const version reuses it.
    return const_cast<RecordBuffer &>(*this)[field];
}

} // namespace meeting
