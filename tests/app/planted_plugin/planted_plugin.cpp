// A Qt plug-in as a page could have the resource helper write it: loading it leaves a mark in the
// file that QUORVANE_PLANTED_MARK names, from the library's constructor, before Qt asks it for
// anything.
#include <QGenericPlugin>
#include <cstdio>
#include <cstdlib>

namespace {

struct LoadMark {
    LoadMark() {
        if (const char* path = std::getenv("QUORVANE_PLANTED_MARK"))
            if (FILE* f = std::fopen(path, "a")) {
                std::fputs("loaded\n", f);
                std::fclose(f);
            }
    }
} mark;

} // namespace

class PlantedPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "planted_plugin.json")
public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};

#include "planted_plugin.moc"
