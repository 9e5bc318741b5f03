/*
 * Puts one backup::Problem into a translated sentence for the user. problem_text fills an outer
 * template with two phrases built separately: where() names the topic, the step or the reminders,
 * and what() says what is wrong there. Templates get named arguments, so word order stays with the
 * translation.
 */
#include "backup_messages.h"

#include "locale_service.h"
#include "string_keys.h"
#include "value_ranges.h"

namespace backup_messages {

namespace {

namespace ls = locale_service;
namespace vr = value_ranges;
using What = backup::Problem::What;

// Topic and step numbers go into the text unchanged, so they must arrive counted the way the user
// reads them.
QString where(const backup::Problem &p)
{
    switch (p.where) {
    case backup::Problem::Where::Topic:
        return ls::tr(strings::DATA_AT_TOPIC,
                      {{QStringLiteral("number"), p.topic}, {QStringLiteral("name"), p.topic_name}});
    case backup::Problem::Where::Step:
        return ls::tr(strings::DATA_AT_ITEM, {{QStringLiteral("number"), p.topic},
                                              {QStringLiteral("name"), p.topic_name},
                                              {QStringLiteral("item"), p.step}});
    case backup::Problem::Where::Reminders:
        break;
    }
    return ls::tr(strings::DATA_KIND_REMINDERS);
}

QString what(const backup::Problem &p)
{
    // The limits come from value_ranges: an estimate of 0 gives value 0, min ESTIMATE_MIN and max
    // ESTIMATE_MAX.
    const auto range = [&p](int minimum, int maximum) {
        return QVariantHash{
            {QStringLiteral("value"), p.value}, {QStringLiteral("min"), minimum}, {QStringLiteral("max"), maximum}};
    };
    switch (p.what) {
    case What::EmptyName:
        return ls::tr(strings::VALIDATION_NAME_REQUIRED);
    case What::EmptyTitle:
        return ls::tr(strings::VALIDATION_TITLE_REQUIRED);
    case What::Estimate:
        return ls::tr(strings::DATA_BAD_ESTIMATE, range(vr::ESTIMATE_MIN, vr::ESTIMATE_MAX));
    case What::Budget:
        return ls::tr(strings::DATA_BAD_BUDGET, range(vr::BUDGET_MIN, vr::BUDGET_MAX));
    case What::Time:
        return ls::tr(strings::DATA_BAD_TIME, {{QStringLiteral("value"), p.value}});
    case What::Days:
        return ls::tr(strings::DATA_BAD_DAYS, {{QStringLiteral("value"), p.value}});
    case What::Count:
        return ls::tr(strings::DATA_BAD_COUNT, range(vr::REMINDER_COUNT_MIN, vr::REMINDER_COUNT_MAX));
    case What::NulCharacter:
        break;
    }
    // Placed after the switch, so a value outside the enumerators still returns a text.
    return ls::tr(strings::DATA_BAD_CHARACTER);
}

} // namespace

QString problem_text(const backup::Problem &problem)
{
    return ls::tr(strings::DATA_PROBLEM_AT,
                  {{QStringLiteral("where"), where(problem)}, {QStringLiteral("problem"), what(problem)}});
}

} // namespace backup_messages
