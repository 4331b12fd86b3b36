// test-needs: lan keyring
#include "app/AppLauncher.h"
#include "app/RemoteControl.h"
#include "app/VedudedContentView.h"
#include "l10n/L10n.h"
#include "model/UserSettings.h"
#include "windows/PreferencesContent.h"

#include <QComboBox>
#include <QLabel>
#include <QTcpServer>
#include <QtTest>

#include <memory>

// Which addresses the phone remote offers and listens on, on a computer with a Wi-Fi, an Ethernet and a
// container bridge (a private network namespace the runner makes; nothing leaves it).
class TestRemoteAddresses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void phoneRankOrdersWhatPhonesReach_data();
    void phoneRankOrdersWhatPhonesReach();
    void menuOffersEachLocalAddressAndNeverAPublicOne();
    void listensOnTheChoiceAndTellsPhonesTheBestAddress_data();
    void listensOnTheChoiceAndTellsPhonesTheBestAddress();

private:
    void start();

    // Declared before m_remote, which is given this view's command set and a pointer to the view.
    // Members are destroyed in reverse order, so the remote goes first.
    std::unique_ptr<VedudedContentView> m_view;
    std::unique_ptr<RemoteControl> m_remote;
    // The port chosen in init(), needed again to build the expected phone address.
    quint16 m_port = 0;
};

void TestRemoteAddresses::initTestCase()
{
    AppLauncher::configureApplication();
    // The expected addresses exist only in that network, so elsewhere the whole run stops here.
    QVERIFY2(qEnvironmentVariableIsSet("VEDUDED_TEST_LAN"), "runs only in the runner's private network");
    L10n::shared().setLanguage(Language::en);
}

// Prepares the view and the settings but not the remote, so each test can still change a setting
// before it calls start().
void TestRemoteAddresses::init()
{
    m_view = std::make_unique<VedudedContentView>();
    QTcpServer probe;
    // Port 0 asks the system for a free port. The probe is closed again so that the remote can
    // listen on that number.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    m_port = probe.serverPort();
    probe.close();
    UserSettings::shared().setRemotePort(m_port);
    // An empty address stands for the whole local network, the first entry of the menu.
    UserSettings::shared().setRemoteAddress(QString());
    UserSettings::shared().setRemoteEnabled(false);
}

// The remote is released first, since its callback returns a plain pointer to the view.
void TestRemoteAddresses::cleanup()
{
    m_remote.reset();
    m_view.reset();
}

// Builds the remote from the settings as they are now, so they must be written before this call.
void TestRemoteAddresses::start()
{
    VedudedContentView* view = m_view.get();
    // The callback captures the plain pointer and does not keep the view alive.
    m_remote = std::make_unique<RemoteControl>(view->commandSet(), [view] { return view; });
}

void TestRemoteAddresses::phoneRankOrdersWhatPhonesReach_data()
{
    QTest::addColumn<QString>("better");
    QTest::addColumn<int>("betterType");
    QTest::addColumn<QString>("betterAddress");
    QTest::addColumn<QString>("worse");
    QTest::addColumn<int>("worseType");
    QTest::addColumn<QString>("worseAddress");
    const int wifi = QNetworkInterface::Wifi, ether = QNetworkInterface::Ethernet, virt = QNetworkInterface::Virtual;
    // The kind of interface outweighs the address: Ethernet has the 192.168 address here, and
    // Wi-Fi still wins with 10.0.0.5.
    QTest::newRow("Wi-Fi before Ethernet") << "wlan0" << wifi << "10.0.0.5" << "eth0" << ether << "192.168.1.5";
    // Both are reported as Ethernet, so only the interface name can put the bridge last, even with
    // its 192.168 address.
    QTest::newRow("Ethernet before a Docker bridge") << "enp3s0" << ether << "10.1.2.3" << "docker0" << ether
                                                     << "192.168.1.1";
    QTest::newRow("Ethernet before a libvirt bridge") << "eth0" << ether << "172.20.0.4" << "virbr0" << ether
                                                      << "192.168.122.1";
    // Type 0 is Qt's Unknown: an interface Qt cannot classify still comes before one it reports as
    // virtual.
    QTest::newRow("any interface before a virtual one") << "usb0" << 0 << "10.0.0.2" << "x0" << virt << "10.0.0.3";
    // The interface is the same on both sides in this row and the next two, so the address alone
    // decides.
    QTest::newRow("home range before 10/8") << "wlp2s0" << wifi << "192.168.0.7" << "wlp2s0" << wifi << "10.0.0.7";
    QTest::newRow("IPv4 before IPv6") << "wlp2s0" << wifi << "10.0.0.7" << "wlp2s0" << wifi << "fd00::7";
    QTest::newRow("assigned before link-local") << "eth0" << ether << "172.16.0.9" << "eth0" << ether
                                                << "169.254.3.4";
}

void TestRemoteAddresses::phoneRankOrdersWhatPhonesReach()
{
    QFETCH(QString, better);
    QFETCH(int, betterType);
    QFETCH(QString, betterAddress);
    QFETCH(QString, worse);
    QFETCH(int, worseType);
    QFETCH(QString, worseAddress);
    // A lower rank is better, and the comparison is strict, so a tie fails the row.
    QVERIFY(RemoteControl::phoneRank(better, QNetworkInterface::InterfaceType(betterType), QHostAddress(betterAddress))
            < RemoteControl::phoneRank(worse, QNetworkInterface::InterfaceType(worseType), QHostAddress(worseAddress)));
}

// The remote is enabled in no step here: the menu lists the computer's addresses whether or not
// anything is listening.
void TestRemoteAddresses::menuOffersEachLocalAddressAndNeverAPublicOne()
{
    start();
    PreferencesContent prefs([] {});
    QComboBox* popup = prefs.remoteAddressPopup;
    QStringList data, texts;
    for (int i = 0; i < popup->count(); ++i) {
        data << popup->itemData(i).toString();
        texts << popup->itemText(i);
    }
    // The local network (every address), each address with the phones' one first, this computer only.
    QCOMPARE(data, (QStringList{"", "192.168.77.20", "fd12:3456::20", "10.7.0.20", "172.17.0.1", "127.0.0.1"}));
    QCOMPARE(texts.at(1), L(L10nKey::ctlRemoteAddressForPhones, {QStringLiteral("192.168.77.20 (wlp2s0)")}));
    QCOMPARE(texts.at(4), QStringLiteral("172.17.0.1 (docker0)"));
    QCOMPARE(texts.last(), L(L10nKey::ctlRemoteAddressLoopback));
    // All labels are joined and searched, so the public address would be found even inside a
    // longer label.
    QVERIFY(!texts.join(u'\n').contains(QStringLiteral("198.51.100.7")));
    // init() stored an empty address, which selects the first entry.
    QCOMPARE(popup->currentIndex(), 0);

    // A choice made in the menu is kept, and shown again by the next window.
    popup->setCurrentIndex(3);
    emit popup->activated(3);
    QCOMPARE(UserSettings::shared().remoteAddress(), QStringLiteral("10.7.0.20"));
    // A second window built from the stored setting shows that the choice was saved and not just
    // held by the first popup.
    PreferencesContent again([] {});
    QCOMPARE(again.remoteAddressPopup->currentData().toString(), QStringLiteral("10.7.0.20"));
}

void TestRemoteAddresses::listensOnTheChoiceAndTellsPhonesTheBestAddress_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("listening");
    QTest::addColumn<QString>("phones");
    // The addresses bound for the whole local network. Loopback is among them, so this computer
    // can connect as well.
    const QStringList local{"127.0.0.1", "192.168.77.20", "fd12:3456::20", "10.7.0.20", "172.17.0.1"};
    QTest::newRow("local network") << "" << local << "192.168.77.20";
    QTest::newRow("one address") << "10.7.0.20" << QStringList{"10.7.0.20"} << "10.7.0.20";
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    QTest::newRow("IPv6 address") << "fd12:3456::20" << QStringList{"fd12:3456::20"} << "[fd12:3456::20]";
    // A public address is never listened on, whatever the settings file says.
    QTest::newRow("public address") << "198.51.100.7" << local << "192.168.77.20";
    // Chosen on another network: the computer's present local addresses instead of a failure.
    QTest::newRow("address gone") << "192.168.99.9" << local << "192.168.77.20";
    // Nothing outside the computer can reach loopback, so there is no address to give to phones.
    QTest::newRow("this computer only") << "127.0.0.1" << QStringList{"127.0.0.1"} << "";
}

void TestRemoteAddresses::listensOnTheChoiceAndTellsPhonesTheBestAddress()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, listening);
    QFETCH(QString, phones);
    // Both settings are written before start(), so the remote finds them when it is built.
    UserSettings::shared().setRemoteAddress(setting);
    UserSettings::shared().setRemoteEnabled(true);
    start();
    // Listening is reached some time after construction, and the addresses are read only once it
    // is.
    QTRY_COMPARE_WITH_TIMEOUT(m_remote->state(), RemoteAccess::State::listening, 10000);
    QStringList bound;
    for (const QHostAddress& a : m_remote->listenAddresses())
        bound << a.toString();
    // Both lists are sorted, because the row is about which addresses are bound and not about
    // their order.
    bound.sort();
    listening.sort();
    QCOMPARE(bound, listening);
    // For the IPv6 row this is "[fd12:3456::20]:" and the port; for loopback it stays empty,
    // without a lone colon.
    const QString expected = phones.isEmpty() ? QString() : phones + u':' + QString::number(m_port);
    QCOMPARE(m_remote->phoneAddress(), expected);
    // Only the start of the link is compared, since the value after "k=" is not known to the test.
    if (!phones.isEmpty())
        QVERIFY(m_remote->phoneLink().startsWith(QStringLiteral("http://") + expected + QStringLiteral("/?k=")));

    // The Control tab says the same address.
    PreferencesContent prefs([] {});
    const QString status = prefs.remoteStatusLabel->text();
    // With no phone address the status must say so in words; otherwise it must contain the same
    // address and port as phoneAddress().
    QVERIFY2(phones.isEmpty() ? status.contains(L(L10nKey::ctlRemoteLoopbackOnly)) : status.contains(expected),
             qPrintable(status));
}

QTEST_MAIN(TestRemoteAddresses)
#include "tst_remoteaddresses.moc"
