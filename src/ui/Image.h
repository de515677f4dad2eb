#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

namespace ui {

// The picture control: shows a named bitmap of the program (see Bitmaps.h) or a picture
// file decoded with FreeImage (JPEG, BMP, PNG and every other format it reads), at the
// picture's own size unless stretched. A named bitmap is drawn anew at the size and the
// screen resolution it is shown at, so it stays sharp. Also serves, without a window, as the
// picture source of printed pages (Define).
class Image : public QWidget
{
    Q_OBJECT
public:
    explicit Image(QWidget *parent = nullptr);

    // A picture object without a window, loaded as LoadImage does.
    static std::unique_ptr<Image> Define(const QString &resource, const QString &file);

    // Replaces the picture: a non-empty resource name wins (and the file name is dropped);
    // otherwise an existing file is decoded (and the resource name dropped). True when a
    // new picture was loaded; otherwise the old picture and names stay.
    bool LoadImage(const QString &resource, const QString &file);
    // Loads again from the current names.
    bool LoadImage() { return LoadImage(m_resource, m_file); }

    // Decodes a picture file; a null image when that fails. When the picture library
    // cannot be loaded, each call into it shows an alert "Error code: ..." (kind "AL").
    static QImage FILOADIMG(const QString &file);

    const QImage &picture() const { return m_picture; }
    // The picture's size; 0 for an empty picture.
    int pictureWidth() const { return m_picture.width(); }
    int pictureHeight() const { return m_picture.height(); }
    const QString &resourceName() const { return m_resource; }
    const QString &fileName() const { return m_file; }

    // Scales the picture to the control instead of showing it at its own size.
    void setStretch(bool stretch);

    QSize sizeHint() const override;

    // The picture library looked for ("freeimage" unless a test names another).
    static void setLibraryName(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    // A named bitmap as last drawn for the screen.
    QPixmap m_drawn;
    QString m_resource;
    QString m_file;
    bool m_stretch = false;
};

} // namespace ui
