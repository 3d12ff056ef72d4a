#pragma once
// The program's title, as its windows and printed reports name it ("Quarvelon" unless start-up
// sets another).

#include <QString>

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
