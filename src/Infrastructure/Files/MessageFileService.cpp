/*
 * Puts the application's file interface in front of free routines of the same names, so a caller
 * needs no knowledge of the file formats. Arguments, results and exceptions pass through
 * unchanged, and nothing is kept between calls. Two operations draw on the context: the Outlook
 * import takes its category repository, and the database copy takes its open database and profile
 * key. The class is local to this source, so the factory at the end is the way to get one.
 */
#include "Infrastructure/Files/MessageFileService.h"

#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Files/OutlookFiles.h"
#include "Infrastructure/Files/OutlookMsg.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <openssl/crypto.h>

namespace Velmora::Infrastructure {

namespace {

class TMessageFileService final : public Application::IMessageFileService {
public:
    explicit TMessageFileService(TVelmoraContext& AContext)
        : FContext(AContext)
    {
    }

    Domain::TMailMessage ImportEmlMessage(Application::IMailRepository& ARepository, const std::string& AFileName,
        const std::string& AAttachmentRoot, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId) override
    {
        // The namespace qualifier is needed here and in the other forwarding methods: inside the
        // class the plain name finds the member first, so the call would run into itself without
        // end instead of reaching the free routine.
        return Infrastructure::ImportEmlMessage(ARepository, AFileName, AAttachmentRoot, AAccountId, AFolderId);
    }
    Domain::TAppointment ImportICalendarFile(Application::ICalendarRepository& ARepository, const std::string& AFileName) override
    {
        return Infrastructure::ImportICalendarFile(ARepository, AFileName);
    }
    // ARepository may be null as far as this method is concerned; the routine checks it along with
    // both ids and raises an argument error before it looks at the file. A context without a
    // category repository gives a null pointer, and the messages are then imported without their
    // categories.
    Application::TOutlookImportResult ImportOutlookFile(const std::string& AFileName, Application::IMailRepository* ARepository,
        const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot,
        const Application::TMailProgressCallback& AProgress, const std::function<bool()>& ACancelled) override
    {
        // The categories of the items go into the context's category links.
        return Infrastructure::ImportOutlookFile(
            AFileName, ARepository, AAccountId, AFolderId, AAttachmentRoot, AProgress, ACancelled, FContext.FCategoryRepository.get());
    }
    void ExportMessageToEml(Application::IMailRepository& ARepository, const Domain::TMailAccount& AAccount,
        const Domain::TMailMessage& AMessage, const std::string& AFileName) override
    {
        Infrastructure::ExportMessageToEml(ARepository, AAccount, AMessage, AFileName);
    }
    void ExportMessageToMsg(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
        const std::string& AFileName) override
    {
        Infrastructure::ExportMessageToMsg(AMessage, AAttachments, AFileName);
    }
    void ExportOutlookTemplate(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
        const std::string& AFileName) override
    {
        Infrastructure::ExportOutlookTemplate(AMessage, AAttachments, AFileName);
    }
    void ExportMessagesToCsv(const std::vector<Domain::TMailMessage>& AMessages, const std::string& AFileName) override
    {
        Infrastructure::ExportMessagesToCsv(AMessages, AFileName);
    }
    void ExportFolderToCsv(Application::IMailRepository& ARepository, const Core::TEntityId& AFolderId, const std::string& AFileName) override
    {
        Infrastructure::ExportFolderToCsv(ARepository, AFolderId, AFileName);
    }
    Application::TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, Application::IMailRepository* ARepository,
        const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, const Application::TMailProgressCallback& AProgress) override
    {
        return Infrastructure::ExportFolderToPst(ATargetFile, ARepository, AAccount, AFolderId, AProgress);
    }
    void ExportDatabaseCopy(const std::string& AFileName) override
    {
        // A split profile is encrypted under its key; a single-file profile is plain.
        std::string key = FContext.FDatabaseKeys ? FContext.FDatabaseKeys->ProfileKey(false) : std::string();
        // The catch exists only to wipe the key before the exception goes on to the caller;
        // without it a failed copy, such as one to a full disk, would leave the key's bytes in
        // freed memory.
        try {
            Infrastructure::ExportDatabaseCopy(*FContext.FDatabase, key, AFileName);
        } catch (...) {
            OPENSSL_cleanse(key.data(), key.size());
            throw;
        }
        // The wipe on success. OPENSSL_cleanse is used because a plain memset before the string's
        // destruction may be optimized away. An empty key has size 0, so nothing is written then.
        OPENSSL_cleanse(key.data(), key.size());
    }
    void ExportMessageToHtml(Application::IMailRepository* ARepository, const Domain::TMailMessage& AMessage,
        const std::string& AFileName) override
    {
        Infrastructure::ExportMessageToHtml(ARepository, AMessage, AFileName);
    }
    void ExportMessageToText(const Domain::TMailMessage& AMessage, const std::string& AFileName) override
    {
        Infrastructure::ExportMessageToText(AMessage, AFileName);
    }
    void ExportAppointmentICalendar(const Domain::TAppointment& AAppointment, const std::string& AFileName) override
    {
        Infrastructure::ExportAppointmentICalendar(AAppointment, AFileName);
    }
    bool IsMsgExportAvailable() override { return Infrastructure::IsMsgExportAvailable(); }
    bool IsOutlookInstalled() override { return Infrastructure::IsOutlookInstalled(); }
    bool IsOutlookExportAvailable() override { return Infrastructure::IsOutlookExportAvailable(); }

private:
    // Held by reference and read at each use, so the context must outlive the service.
    TVelmoraContext& FContext;
};

}

std::unique_ptr<Application::IMessageFileService> CreateMessageFileService(TVelmoraContext& AContext)
{
    return std::make_unique<TMessageFileService>(AContext);
}

}
