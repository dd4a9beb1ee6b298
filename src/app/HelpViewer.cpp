/*
 * Turns a Markdown manual into an ordered list of topics and browses them through Contents, Index
 * and Search tabs beside a rendered page. splitHelpTopics cuts the text at headings, and load
 * rebuilds every view from that list. All three tabs store a topic's position in the list as item
 * data, which showTopic uses to render it. Each showTopics call reloads the file, so edits to the
 * manual appear the next time help is opened. A missing file yields a single topic that tells the
 * user where the manual was expected.
 */
#include "app/HelpViewer.h"

#include "app/Artwork.h"
#include "app/MainWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmont {

QVector<HelpTopic> splitHelpTopics(const QString& markdown) {
    // Captures one to four '#' as the level and the heading text without surrounding spaces or
    // closing '#'s, e.g. "## Setup ##" gives level 2 and the title "Setup". Five '#'s, or none
    // followed by a space, is not a heading.
    static const QRegularExpression heading(QStringLiteral("^(#{1,4})\\s+(.+?)\\s*#*\\s*$"));
    QVector<HelpTopic> topics;
    bool inCode = false;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        // A fence line flips the code state before matching, so '#' lines inside code blocks, such
        // as shell comments, stay as text; the fence lines themselves go into the current topic.
        if (line.startsWith(QLatin1String("```"))) {
            inCode = !inCode;
        }
        const QRegularExpressionMatch match = inCode ? QRegularExpressionMatch() : heading.match(line);
        if (match.hasMatch()) {
            topics.append(
                {static_cast<int>(match.capturedLength(1)), match.captured(2), line + QLatin1Char('\n')});
        } else if (!topics.isEmpty()) {
            topics.last().markdown += line + QLatin1Char('\n');
        }
    }
    return topics;
}

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Velmont Help"));
    setWindowIcon(artwork::programIcon());

    tabs_ = new QTabWidget(this);
    contents_ = new QTreeWidget(this);
    contents_->setHeaderHidden(true);
    tabs_->addTab(contents_, QStringLiteral("Contents"));

    auto* indexPage = new QWidget(this);
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexFilter_ = new QLineEdit(indexPage);
    indexFilter_->setPlaceholderText(QStringLiteral("Type in the keyword to find"));
    index_ = new QListWidget(indexPage);
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);
    tabs_->addTab(indexPage, QStringLiteral("Index"));

    auto* searchPage = new QWidget(this);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchText_ = new QLineEdit(searchPage);
    searchText_->setPlaceholderText(QStringLiteral("Type in the words to search for"));
    auto* listTopics = new QPushButton(QStringLiteral("List Topics"), searchPage);
    searchResults_ = new QListWidget(searchPage);
    searchLayout->addWidget(searchText_);
    searchLayout->addWidget(listTopics);
    searchLayout->addWidget(searchResults_);
    tabs_->addTab(searchPage, QStringLiteral("Search"));

    page_ = new QTextBrowser(this);
    // Links are not handed to the system browser.
    page_->setOpenExternalLinks(false);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(tabs_);
    splitter->addWidget(page_);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(900, 640);

    // The current item can become null, as when the tree is cleared for a reload, so the guard
    // skips it.
    connect(contents_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) {
            showTopic(item->data(0, Qt::UserRole).toInt());
        }
    });
    connect(indexFilter_, &QLineEdit::textChanged, this, &HelpViewer::fillIndex);
    connect(index_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showTopic(item->data(Qt::UserRole).toInt()); });
    connect(index_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showTopic(item->data(Qt::UserRole).toInt()); });
    // The button and Enter run the same search; each result's data is its topic number.
    auto runSearch = [this] {
        searchResults_->clear();
        for (int i : search(searchText_->text())) {
            auto* item = new QListWidgetItem(topics_[i].title, searchResults_);
            item->setData(Qt::UserRole, i);
        }
    };
    connect(listTopics, &QPushButton::clicked, this, runSearch);
    connect(searchText_, &QLineEdit::returnPressed, this, runSearch);
    connect(searchResults_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showTopic(item->data(Qt::UserRole).toInt()); });
}

void HelpViewer::load(const QString& helpFile) {
    QFile file(helpFile);
    QString text;
    if (file.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(file.readAll());
    } else {
        text = QStringLiteral("# Help not found\n\nThe user manual was not found at `") + helpFile +
               QStringLiteral("`. Reinstall the program to restore it.\n");
    }
    topics_ = splitHelpTopics(text);
    loadedFile_ = helpFile;
    // Pictures are named relative to the manual.
    page_->setSearchPaths({QFileInfo(helpFile).absolutePath()});
    contents_->clear();
    QVector<QTreeWidgetItem*> parents;
    for (int i = 0; i < topics_.size(); ++i) {
        const HelpTopic& topic = topics_[i];
        // Trace for headings A, B, C of levels 1, 3, 2: A goes to the root and parents becomes
        // [A]. B hangs under A and, since level 2 was skipped, is pushed twice, giving [A, B, B].
        // C pops back to [A] and hangs under A. A first heading of level 3 therefore sits at the
        // root.
        while (!parents.isEmpty() && parents.size() >= topic.level) {
            parents.removeLast();
        }
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.last());
        item->setText(0, topic.title);
        item->setData(0, Qt::UserRole, i);
        while (parents.size() < topic.level - 1) {
            parents.append(item);
        }
        parents.append(item);
    }
    // Only the top-level topics are opened.
    contents_->expandToDepth(0);
    // The index keeps whatever filter text was typed before the reload.
    fillIndex(indexFilter_->text());
    // A manual with no headings leaves the page showing what it showed before.
    if (!topics_.isEmpty()) {
        showTopic(0);
    }
}

void HelpViewer::fillIndex(const QString& filter) {
    index_->clear();
    QVector<std::pair<QString, int>> keywords;
    for (int i = 0; i < topics_.size(); ++i) {
        keywords.append({topics_[i].title, i});
    }
    // Titles sort case-insensitively; duplicate titles each keep their own topic number.
    std::sort(keywords.begin(), keywords.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto& [word, topic] : keywords) {
        // The filter is a case-insensitive substring test, so "pid" matches "PID Tuning".
        if (filter.isEmpty() || word.contains(filter, Qt::CaseInsensitive)) {
            auto* item = new QListWidgetItem(word, index_);
            item->setData(Qt::UserRole, topic);
        }
    }
}

QVector<int> HelpViewer::search(const QString& query) const {
    // Words are split on any whitespace; an empty or blank query finds nothing rather than
    // everything.
    const QStringList words = query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QVector<int> found;
    if (words.isEmpty()) {
        return found;
    }
    for (int i = 0; i < topics_.size(); ++i) {
        // A topic qualifies only if every word appears somewhere in its markdown, heading and
        // markup included, as a case-insensitive substring, so "tun" matches "tuning".
        const bool all = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            return topics_[i].markdown.contains(w, Qt::CaseInsensitive);
        });
        if (all) {
            found.append(i);
        }
    }
    return found;
}

void HelpViewer::showTopic(int index) {
    // Out-of-range numbers are ignored and current_ keeps its value.
    if (index < 0 || index >= topics_.size()) {
        return;
    }
    current_ = index;
    page_->setMarkdown(topics_[index].markdown);
}

QString HelpViewer::currentTopicTitle() const {
    return current_ >= 0 && current_ < topics_.size() ? topics_[current_].title : QString();
}

int HelpViewer::currentTab() const {
    return tabs_->currentIndex();
}

void HelpViewer::showTopics(const QString& helpFile, HelpTab tab) {
    load(helpFile);
    // The tabs were added as Contents, Index, Search, so any other HelpTab value selects Search.
    tabs_->setCurrentIndex(tab == HelpTab::Contents ? 0 : tab == HelpTab::Index ? 1 : 2);
    show();
    raise();
    activateWindow();
    // Focus goes to the tab's input so the user can type at once; Contents gets none.
    if (tab == HelpTab::Index) {
        indexFilter_->setFocus();
    } else if (tab == HelpTab::Search) {
        searchText_->setFocus();
    }
}

} // namespace velmont
