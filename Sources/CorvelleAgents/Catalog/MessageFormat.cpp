/*
 * Pairs each message format with its raw text in one constant table, from which the macro provides
 * the conversions declared in the header.
 */
#include "CorvelleAgents/Catalog/MessageFormat.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
constexpr RawValueTable<MessageFormat, 2> rawValues{
    {{{MessageFormat::plain, "plain"}, {MessageFormat::markdown, "markdown"}}}};
} // namespace

CORVELLE_RAW_VALUE_FUNCTIONS(MessageFormat, rawValues, messageFormatFromRawValue, "message format")

} // namespace corvelle
