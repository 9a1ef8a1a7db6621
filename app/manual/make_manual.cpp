// Build tool: turns docs/manual.md into the HTML page that Help > "Posturion"
// opens, and each page it links to into its own page beside it, with Qt's own
// Markdown reader. Headings get anchors named as the manual's in-page links
// spell them ("## The main window" -> #the-main-window); links to another page
// ("owas.md#memory") lead to its HTML page ("owas.html#memory").
#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdio>
#include <cstdlib>

namespace {

// Lowers the case, keeps letters, digits, hyphens and underscores, turns each space into a hyphen
// and drops the rest. Hyphens are not merged: "Help & About" becomes "help--about", because both
// spaces around the dropped sign count.
QString anchor_of(const QString& heading) {
    QString slug;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            slug += c;
        else if (c == QLatin1Char(' '))
            slug += QLatin1Char('-');
    }
    return slug;
}

// "page.md" or "page.md#part" (no scheme, no folder) as "page.html...".
QString html_link(const QString& href) {
    const qsizetype hash = href.indexOf(QLatin1Char('#'));
    const QString page = hash < 0 ? href : href.left(hash);
    if (!page.endsWith(QLatin1String(".md")) || page.contains(QLatin1Char('/')) || page.contains(QLatin1Char(':')))
        return href;
    return page.chopped(3) + QLatin1String(".html") + (hash < 0 ? QString() : href.mid(hash));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANUAL.md OUT.html\n", argv[0]);
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return EXIT_FAILURE;
    }
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(in.readAll()));
    QString title;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (title.isEmpty() && block.blockFormat().headingLevel() == 1)
            title = block.text();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty() || html_link(href) == href)
                continue;
            QTextCharFormat link;
            link.setAnchorHref(html_link(href));
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
    }
    doc.setMetaInformation(QTextDocument::DocumentTitle,
                           title.isEmpty() ? QStringLiteral("Posturion NUI user manual") : title);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({anchor_of(block.text())});
        QTextCursor heading(block);
        heading.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        heading.mergeCharFormat(format);
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(doc.toHtml().toUtf8()) < 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
