#pragma once

#include "foundation/model/json.h"
#include "tarvel_schema.h"

#include <QList>

// Turns the values of a schema-driven form into the record payload that is sent.
// Fields are checked in list order; each value becomes its trimmed display text,
// a number (for "number" fields) or null (an empty number or reference). Values
// whose key no field names are not copied. Throws TarvelError::message with the
// sentence of the first field that fails:
//   "<label> is required."            a required field left empty
//   "Enter a number for <label>."     a number field whose text is not a finite number
//   "<label> must be at least <min>." / "<label> must be at most <max>."
Record buildPayload(const QList<FieldSpec> &fields, const Record &values);

// A double as the bounds of those messages print it: whole values keep one
// decimal place ("0.0", "100.0"), others take their shortest round-trip digits
// ("2.5", "0.1"), and magnitudes beyond 2^53 or below 0.0001 use the exponent
// form ("1e+16", "1e-05").
QString doubleDescription(double value);
