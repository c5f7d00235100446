#pragma once
// LoadResourceImage: a picture compiled into loader by the artwork
// generator (loader/res/), by file name ("launcher.png"). A missing picture
// gives a null image; callers draw nothing for it.
#include <QImage>
#include <QString>

QImage LoadResourceImage(const QString& strName);
