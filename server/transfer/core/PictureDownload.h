#pragma once
// The manual download of the goods' pictures (TFrmimg's work): the head office's list of pictures
// and their versions against the branch's index imglist.sys; a picture the branch lacks, or holds
// in another version, is fetched into the folder img and the index takes its version. A picture
// name is used as a file name only when it is a base name.
#include <QString>

#include <functional>

namespace kv::remote {
class Connection;
}

namespace kv::server::transfer {

struct PictureProgress {
    std::function<void(int position, int maximum)> gauge;
    std::function<void(const QString& line)> log;
};

// index: imglist.sys; folder: where the pictures go (made when missing). Returns how many
// pictures were fetched. Throws remote::RemoteError, db::DbError or StepError (a file that
// cannot be written); what was saved and indexed before stays.
int downloadPictures(remote::Connection& headOffice, const QString& index, const QString& folder,
                     const PictureProgress& progress = {});

} // namespace kv::server::transfer
