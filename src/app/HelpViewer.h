#pragma once

#include <QVector>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace velmont {

enum class HelpTab;

// One topic of the user manual: a heading and its text up to the next heading.
struct HelpTopic {
    int level = 1;
    QString title;
    QString markdown;
};

// Splits a Markdown manual into its topics, in order.
QVector<HelpTopic> splitHelpTopics(const QString& markdown);

// The help viewer: Contents, Index and Search over the user manual beside the program.
class HelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Loads the manual (again when it changed) and brings the viewer up on the given tab.
    void showTopics(const QString& helpFile, HelpTab tab);
    int currentTab() const;
    const QVector<HelpTopic>& topics() const { return topics_; }
    void showTopic(int index);
    QString currentTopicTitle() const;
    // Topics whose text holds every word of the query.
    QVector<int> search(const QString& query) const;

private:
    void load(const QString& helpFile);
    void fillIndex(const QString& filter);

    QString loadedFile_;
    QVector<HelpTopic> topics_;
    int current_ = -1;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    QListWidget* index_ = nullptr;
    QLineEdit* searchText_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    QTextBrowser* page_ = nullptr;
};

} // namespace velmont
