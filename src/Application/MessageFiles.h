#pragma once

// The file exchange of messages, appointments and the profile: .eml, HTML, text, CSV,
// iCalendar and Outlook .msg and .oft files, the import of .msg, .oft and .pst files, the
// profile copy, and the PST export, which needs an installed Outlook and answers as where
// no Outlook exists. The backstage import, export, folder-export and backup commands, the
// forward as attachment and the meeting invitation file call it. Imports run on a
// worker thread with a context (and so a service) of its own.
//
// Every export writes a sibling of the target and renames it over the target, so a
// failure leaves an existing target as it was. Errors are the store's, the file
// system's and the libraries' exceptions, all derived from Core::Exception.

#include "Application/Contracts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

struct TOutlookImportResult {
    int32_t MessageCount = 0;
    int32_t FolderCount = 0;
    int32_t SkippedItemCount = 0;
    std::string FirstErrorText;
    // The import stopped at the user's request; what came before stays stored.
    bool Cancelled = false;
};

struct TOutlookExportResult {
    int32_t MessageCount = 0;
    int32_t FolderCount = 0;
};

class IMessageFileService {
public:
    virtual ~IMessageFileService() = default;

    // Stores the .eml file as a new unread message of the folder with its attachments.
    virtual Domain::TMailMessage ImportEmlMessage(IMailRepository& ARepository, const std::string& AFileName,
        const std::string& AAttachmentRoot, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
        = 0;
    // Stores the file's first event as an appointment of the default calendar.
    virtual Domain::TAppointment ImportICalendarFile(ICalendarRepository& ARepository, const std::string& AFileName) = 0;
    // A .msg or .oft file as one message, a .pst file as a folder tree below the folder.
    // AProgress (may be empty) hears of each item; ACancelled (may be empty) is asked
    // before each item and ends the import with Cancelled set.
    virtual TOutlookImportResult ImportOutlookFile(const std::string& AFileName, IMailRepository* ARepository,
        const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot,
        const TMailProgressCallback& AProgress, const std::function<bool()>& ACancelled)
        = 0;

    virtual void ExportMessageToEml(IMailRepository& ARepository, const Domain::TMailAccount& AAccount,
        const Domain::TMailMessage& AMessage, const std::string& AFileName)
        = 0;
    virtual void ExportMessageToMsg(const Domain::TMailMessage& AMessage,
        const std::vector<Domain::TMailAttachment>& AAttachments, const std::string& AFileName)
        = 0;
    virtual void ExportOutlookTemplate(const Domain::TMailMessage& AMessage,
        const std::vector<Domain::TMailAttachment>& AAttachments, const std::string& AFileName)
        = 0;
    virtual void ExportMessagesToCsv(const std::vector<Domain::TMailMessage>& AMessages, const std::string& AFileName) = 0;
    // The same table of the folder's messages, read row by row from the repository.
    virtual void ExportFolderToCsv(IMailRepository& ARepository, const Core::TEntityId& AFolderId, const std::string& AFileName) = 0;
    virtual TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, IMailRepository* ARepository,
        const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, const TMailProgressCallback& AProgress)
        = 0;
    // A copy of the profile database the service was made for, encrypted with its key.
    virtual void ExportDatabaseCopy(const std::string& AFileName) = 0;
    // With a repository, inline images are embedded.
    virtual void ExportMessageToHtml(IMailRepository* ARepository, const Domain::TMailMessage& AMessage,
        const std::string& AFileName)
        = 0;
    virtual void ExportMessageToText(const Domain::TMailMessage& AMessage, const std::string& AFileName) = 0;
    virtual void ExportAppointmentICalendar(const Domain::TAppointment& AAppointment, const std::string& AFileName) = 0;

    virtual bool IsMsgExportAvailable() = 0;
    virtual bool IsOutlookInstalled() = 0;
    virtual bool IsOutlookExportAvailable() = 0;
};

}
