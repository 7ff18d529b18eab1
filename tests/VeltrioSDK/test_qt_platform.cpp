// The front end's tests run with a Qt application on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

TEST(QtPlatform, ApplicationRunsOffscreen) {
  ASSERT_NE(QApplication::instance(), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
  QWidget w;
  w.resize(40, 30);
  EXPECT_EQ(w.grab().size(), QSize(40, 30));
}
