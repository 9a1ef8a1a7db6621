// Build tool: turns docs/manual.md into the HTML page that Help > "Posturion"
// opens, with Qt's own Markdown reader. Headings get anchors named as the
// manual's in-page links spell them ("## The main window" -> #the-main-window).
#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANUAL.md OUT.html\n", argv[0]);
        return EXIT_FAILURE;
    }
    // Must be set before the application object is made, which reads it; the tool then runs on a
    // build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return EXIT_FAILURE;
    }
    QTextDocument doc;
    doc.setMarkdown(QString::fromUtf8(in.readAll()));
    doc.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Posturion NUI user manual"));
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Level 0 is any block that is not a heading.
        if (block.blockFormat().headingLevel() == 0)
            continue;
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({anchor_of(block.text())});
        QTextCursor heading(block);
        // Selects the heading's whole text, so that the merge below adds the anchor to it and
        // keeps the formatting it already has.
        heading.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        heading.mergeCharFormat(format);
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    // A failed write returns -1 and is reported like a file that cannot be opened.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(doc.toHtml().toUtf8()) < 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
