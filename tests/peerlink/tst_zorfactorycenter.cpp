// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#include "ZORFactoryCenter.h"

#include <QTest>

#include <functional>

namespace {

struct Product
{
    int madeBy = 0;
};

using Center = ZORFactoryCenter<int, Product, void>;

// Runs a hook inside Create() and then reads its own state: under the sanitizers, a
// creator destroyed by its own hook is a use after free.
class HookCreator : public IZORFactoryCreator<Product, void>
{
public:
    HookCreator(int id, std::function<void()> hook, int *alive)
        : m_id(id)
        , m_hook(std::move(hook))
        , m_alive(alive)
    {
        ++*m_alive;
    }
    ~HookCreator() override { --*m_alive; }
    std::shared_ptr<Product> Create(void *) override
    {
        if (m_hook)
            m_hook();
        auto product = std::make_shared<Product>();
        product->madeBy = m_id;
        return product;
    }

private:
    int m_id;
    std::function<void()> m_hook;
    int *m_alive;
};

} // namespace

class tst_ZORFactoryCenter : public QObject
{
    Q_OBJECT
private slots:
    void creatorMayChangeTheCenterInsideCreate_data();
    void creatorMayChangeTheCenterInsideCreate();
};

void tst_ZORFactoryCenter::creatorMayChangeTheCenterInsideCreate_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("madeByAfter"); // what key 1 makes afterwards, 0 for nothing
    QTest::newRow("replaces itself") << "replace" << 2;
    QTest::newRow("unregisters itself") << "unregister" << 0;
    QTest::newRow("clears the center") << "clear" << 0;
    QTest::newRow("nested create that unregisters") << "nested" << 0;
}

void tst_ZORFactoryCenter::creatorMayChangeTheCenterInsideCreate()
{
    QFETCH(QString, change);
    QFETCH(int, madeByAfter);

    int alive = 0;
    {
        Center center;
        std::function<void()> hook;
        if (change == QLatin1String("replace"))
            hook = [&] { center.Register(1, std::make_shared<HookCreator>(2, nullptr, &alive)); };
        else if (change == QLatin1String("unregister"))
            hook = [&] { center.Unregister(1); };
        else if (change == QLatin1String("clear"))
            hook = [&] { center.Clear(); };
        else
            hook = [&] { QVERIFY(center.Create(7)); };
        center.Register(1, std::make_shared<HookCreator>(1, hook, &alive));
        // Key 7 unregisters key 1 and itself from inside a Create() of key 1.
        center.Register(7,
            std::make_shared<HookCreator>(
                7,
                [&] {
                    center.Unregister(1);
                    center.Unregister(7);
                },
                &alive));

        const std::shared_ptr<Product> first = center.Create(1);
        QVERIFY(first);
        QCOMPARE(first->madeBy, 1);
        // What was taken out is released once the outermost Create() has returned.
        QCOMPARE(alive, int(center.Contains(1)) + int(center.Contains(7)));
        const std::shared_ptr<Product> after = center.Create(1);
        QCOMPARE(after ? after->madeBy : 0, madeByAfter);
    }
    QCOMPARE(alive, 0);
}

QTEST_GUILESS_MAIN(tst_ZORFactoryCenter)
#include "tst_zorfactorycenter.moc"
