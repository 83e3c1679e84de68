// The resource loader of the HTML engine under the program's TLS policy, as the start-up
// installs it: one trust store for every connection of the program, "cacert.pem" in the
// program folder included. nginx with TLS on loopback is the peer.

#include "UI/Shell/BrowserResources.h"

#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "Infrastructure/Net/Tls.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <memory>

namespace Velmora::UI {

namespace {

using namespace Infrastructure::Testing;

class BrowserResourcesTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramExists("/usr/sbin/nginx"))
            GTEST_SKIP() << "no nginx";
        Pki = std::make_unique<TTestPki>(Folder.Path());
        TCertificateRequest request;
        request.CommonName = "127.0.0.1";
        request.IpAddresses = {"127.0.0.1"};
        const TTestIdentity identity = Pki->Issue("nginx", request);
        std::filesystem::create_directories(Folder.File("www"));
        std::filesystem::create_directories(Folder.File("tmp"));
        std::filesystem::create_directories(Folder.File("program"));
        std::filesystem::create_directories(Folder.File("other-program"));
        WriteFile(Folder.File("www/logo.png"), "png bytes");
        Port = FreeLoopbackPort();
        const std::string temp = Folder.File("tmp");
        WriteFile(Folder.File("nginx.conf"),
            "daemon off; master_process off; pid " + Folder.File("nginx.pid") + "; error_log " + Folder.File("error.log")
                + ";\nevents {}\nhttp { access_log off; client_body_temp_path " + temp + "; proxy_temp_path " + temp
                + "; fastcgi_temp_path " + temp + "; uwsgi_temp_path " + temp + "; scgi_temp_path " + temp + ";\n"
                + "server { listen 127.0.0.1:" + std::to_string(Port) + " ssl; ssl_certificate " + identity.CertFile
                + "; ssl_certificate_key " + identity.KeyFile + "; root " + Folder.File("www") + "; }\n}\n");
        Nginx = std::make_unique<TPeerProcess>(std::vector<std::string> {"/usr/sbin/nginx", "-p", Folder.Path(), "-e",
                                                   Folder.File("error.log"), "-c", Folder.File("nginx.conf")},
            Folder.File("nginx.out"));
        ASSERT_TRUE(Nginx->WaitForPort(Port)) << ReadFile(Folder.File("error.log"));
        WriteFile(Folder.File("program/cacert.pem"), ReadFile(Pki->CaFile()));
        InstallBrowserResourceTlsPolicy();
    }
    void TearDown() override
    {
        HtmlViewer::SetBrowserTlsPolicy({});
        Infrastructure::SetTlsProgramFolder({});
        Nginx.reset();
    }

    TTempFolder Folder;
    std::unique_ptr<TTestPki> Pki;
    std::unique_ptr<TPeerProcess> Nginx;
    uint16_t Port = 0;
};

TEST_F(BrowserResourcesTls, LoaderTrustsWhatTheProgramTrusts)
{
    const std::string url = "https://127.0.0.1:" + std::to_string(Port) + "/logo.png";
    std::string bytes, finalUrl, mimeType;
    // The program folder holds the test authority: the process-wide loader accepts nginx.
    Infrastructure::SetTlsProgramFolder(Folder.File("program"));
    ASSERT_TRUE(HtmlViewer::GetBrowserResourceLoader().FetchBytes(url, bytes, finalUrl, mimeType, HtmlViewer::hbrkImage));
    EXPECT_EQ(bytes, "png bytes");
    // Without it, the system store alone does not know the authority.
    Infrastructure::SetTlsProgramFolder(Folder.File("other-program"));
    HtmlViewer::THtmlBrowserResourceLoader loader(16, 1 << 20);
    EXPECT_THROW(loader.FetchBytes(url, bytes, finalUrl, mimeType, HtmlViewer::hbrkImage), HtmlViewer::EBrowserFetchError);
}

// The start-up's configuration of the remote-image cache: a private folder in the data
// root, private files, and an entry found again.
TEST(RemoteImageCacheSetup, PrivateFolderInTheDataRoot)
{
    TTempFolder root;
    ConfigureRemoteImageCache(root.Path());
    const std::string folder = root.File("cache/remote-images");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_TRUE(HtmlViewer::StorePersistentImage("https://img.test/logo.png", "", "image/png", "png"));
    const std::string data = folder + "/" + HtmlViewer::PersistentImageKey("https://img.test/logo.png") + ".data";
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(HtmlViewer::HasPersistentImage("https://img.test/logo.png"));
    StopRemoteImageCache();
    HtmlViewer::ConfigurePersistentImageCache("", 21);
}

}

}
