#pragma once
// LoadResourceImage: a picture compiled into loader by the artwork
// generator (loader/res/), by file name ("launcher.png"). On a screen of
// more than one device pixel per logical pixel the denser copy is taken
// (device pixel ratio 2): callers size things by deviceIndependentSize().
// A missing picture gives a null image; callers draw nothing for it.
#include <QImage>
#include <QString>

QImage LoadResourceImage(const QString& strName);
