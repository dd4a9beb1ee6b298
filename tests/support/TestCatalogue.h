#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace velmont::test {

struct ParamRow {
    QString series;
    QString model;
    QString rev;
    int slot = 0;
    QVariant min;
    QVariant max;
    QVariant defaultValue;
    double resolution = 1.0;
    bool dependent = false;
    bool readOnly = false;
    bool extra = false;
    QVariant toolTip;
    QVariant description;
};

// A small catalogue written by a test from the shipped schema, so that tests control
// every row they rely on.
class TestCatalogue {
public:
    explicit TestCatalogue(const QString& path);
    ~TestCatalogue();
    TestCatalogue(const TestCatalogue&) = delete;
    TestCatalogue& operator=(const TestCatalogue&) = delete;

    void exec(const QString& sql, const QVariantList& values = {});
    void addModel(const QString& seriesCode, const QString& modelCode, const QString& model,
                  const QString& rev, const QString& revDate);
    void addParameter(const ParamRow& row);
    void addChoice(const QString& series, const QString& model, const QString& rev, int slot, int position,
                   const QString& setting);
    void addDbVersion(const QString& version, const QString& released);
    void setQuickScreen(bool on);

    // Puts a device behind serial port n (1 for "Com 1") in a catalogue's port table.
    static void mapPort(const QString& path, int port, const QString& device);

    // One model of each series with a few parameters, the settings tables filled.
    static void writeSmall(const QString& path, bool quickScreen = true);

private:
    QString name_;
    QSqlDatabase db_;
    int sortOrder_ = 0;
};

} // namespace velmont::test
