#pragma once
// Pictures from database fields or streams whatever their format, drawn fitted into a
// rectangle, and the 32-bit bitmap helpers (row addresses, rotation).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

class QIODevice;
class QPainter;

using bscan = QList<uchar*>;

// One loader per format; each rewinds the stream and reports false on any error. Metafiles
// are SVG here.
bool TryLoadGraphic(QImage& picture, QIODevice& stream, const char* format);
bool TryLoadBitmap(QImage& picture, QIODevice& stream);
bool TryLoadJpeg(QImage& picture, QIODevice& stream);
bool TryLoadGif(QImage& picture, QIODevice& stream);
bool TryLoadMetafile(QImage& picture, QIODevice& stream);
bool TryLoadIcon(QImage& picture, QIODevice& stream);
bool TryLoadPng(QImage& picture, QIODevice& stream);

// A non-empty stream is tried as bitmap (what a bitmap field assigns directly), JPEG, GIF,
// metafile, icon and PNG, in this order; the first that loads becomes the picture. False
// (and an empty picture) when none does. format receives the format that loaded.
bool LoadPictureFromStream(QImage& picture, QIODevice* stream, QByteArray* format = nullptr);
bool LoadPictureFromBytes(QImage& picture, const QByteArray& data, QByteArray* format = nullptr);

// The picture of the data centred in rect, fitted within margin on the left and right and
// never enlarged along its longer side; rect is first filled with the painter's brush
// (alone when there is no picture). Bitmaps draw white as transparent.
void DrawPictureInRect(QPainter& canvas, QIODevice* stream, int margin, const QRect& rect);
void DrawPictureInRect(QPainter& canvas, const QByteArray& data, int margin, const QRect& rect);
// The box DrawPictureInRect draws a picture of that size into.
QRect PictureBoxInRect(QSize picture, int margin, const QRect& rect, bool* resample = nullptr);

void FillScanLines(QImage& bitmap, bscan& lines);  // the bitmap becomes 32 bits per pixel
// Turns source by angle (radians) into target, the source's top-left corner landing on
// (cx, cy); 16.16 fixed point, each target pixel's left neighbour filled too.
void RotateBitmap(int cx, int cy, QImage& source, QImage& target, double angle);
