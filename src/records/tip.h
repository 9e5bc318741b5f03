#pragma once

#include <QString>

// One usage tip of the built-in catalogue. Only its id is ever stored (when dismissed).
struct Tip
{
    QString id;
    QString category; // slug of its tip category
    QString title;
    QString body;
};
