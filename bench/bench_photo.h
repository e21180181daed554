#pragma once

#include "bench/bench_quickest.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

// A JPEG at the quality of a camera.
inline QByteArray benchJpegOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return out;
}

// Gradients under fine noise, like a sharp photo.
inline QImage benchPhoto(int width, int height, int noise)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = noise ? int(random.bounded(noise)) : 0;
            line[x] = qRgb((x * 255 / width + n) & 0xFF, (y * 255 / height + n) & 0xFF, ((x + y) / 16 + n) & 0xFF);
        }
    }
    return image;
}

// A 4000 x 3000 camera photo, made once.
inline const QByteArray &benchCameraPhoto()
{
    static const QByteArray bytes = benchJpegOf(benchPhoto(4000, 3000, 64));
    return bytes;
}

// The baseline of the photo benchmarks: decoding the camera photo alone.
inline void benchDecodeCameraPhoto(benchmark::State &state, double &quickestMs)
{
    for (auto _ : state)
        timeQuickest(quickestMs, [] { benchmark::DoNotOptimize(QImage::fromData(benchCameraPhoto(), "JPEG")); });
}
