#pragma once
// LoadResourceImage: a picture compiled into loader by the artwork
// generator (loader/res/), by file name ("launcher.png"). On a screen of
// more than one device pixel per logical pixel the denser copy is taken
// (device pixel ratio 2): callers size things by deviceIndependentSize().
// A missing picture gives a null image; callers draw nothing for it.
//
// PreloadResourceImages: the pictures a window will need are decoded on a
// thread of their own meanwhile (the launcher's picture takes as long to
// decode as a tenth of the start-up); LoadResourceImage then takes a
// preloaded picture once, waiting for it if it is not ready yet. Called
// once the application object exists.
#include <QImage>
#include <QString>
#include <QStringList>

QImage LoadResourceImage(const QString& strName);
void PreloadResourceImages(const QStringList& names);
