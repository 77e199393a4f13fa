#pragma once

#include <QList>
#include <QString>

#include "uBase.h"

// The list's filter: a query a person types ("codec:hevc width>=3840
// duration>60 disk:Holidays") read into a condition on VideoFichiers.
//
// Words must each occur in the caption (folder and name); `field:value`,
// `field>value` (>=, <, <=) and `field:a..b` test one column; terms are joined
// by AND, `OR` joins two terms, `-term` excludes, parentheses group, quotes make
// a phrase or a value with spaces. Letter case is ignored everywhere.
//
// No text of the query ever becomes SQL: the condition is built from a fixed
// table of fields and answers its values as parameters to bind.

using TFilterValue = TSqlValue;

struct TFilterCondition {
    QString where;               // an SQL condition on VideoFichiers, with "?" for each value
    QList<TFilterValue> values;  // in the order of the "?"
};

// Why a query cannot be read: a message for the person, and where in the query
// (characters from 0) the fault lies.
struct TFilterError {
    QString message;
    qsizetype position = 0;
    qsizetype length = 0;
};

class TFilterQuery {
public:
    // Reads the query; an empty query (or spaces) reads as no condition at all.
    static TFilterQuery parse(const QString& query);

    bool ok() const { return FError.message.isEmpty(); }
    bool isEmpty() const { return ok() && FCondition.where.isEmpty(); }
    const TFilterCondition& condition() const { return FCondition; }
    const TFilterError& error() const { return FError; }
    // What is wrong and where, for a person: "unknown field 'codex': name,
    // folder, ... (at character 1)"; empty when the query reads.
    QString errorText() const;

    // The field names a query may use, in the order the messages list them.
    static QStringList fieldNames();

private:
    TFilterCondition FCondition;
    TFilterError FError;
    friend class TFilterParser;
};
