#pragma once

#include <QUuid>

// A new random (version 4) UUID for a record. Loading a data file default-constructs records by
// the thousand before their stored ids replace the new ones, so this draws from Qt's securely
// seeded global generator rather than making a system call per id as QUuid::createUuid() does.
QUuid newRecordId();
