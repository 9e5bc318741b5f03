/*
 * Translates an error key and passes the text on through one signal.
 */
#include "actions/action_errors.h"

#include "locale_service.h"

ActionErrors::ActionErrors(QObject *parent) : QObject(parent) {}

ActionErrors::~ActionErrors() = default;

void ActionErrors::report(const char *error_key)
{
    Q_EMIT failed(locale_service::tr(error_key));
}
