#pragma once
// What the benchmarks share: the median of their rounds and the demo's pages they serve.
#include <QFile>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

namespace quorvane::bench {

// The middle of the sorted times (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The file `name` of the folder `dir`; "" when it cannot be read.
inline std::string ReadPage(const char* dir, const char* name) {
    QFile file(QString(dir) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace quorvane::bench
