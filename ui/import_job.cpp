// The import worker and its progress reports.
#include "ui/import_job.h"


namespace {

void importProgressCallback(ImportJob& job, u64 bytesDone, u64 bytesTotal) {
    job.bytesDone.store(bytesDone);
    // A total of 0 is stored as 1, keeping bytesTotal non-zero for the screen's division.
    job.bytesTotal.store(bytesTotal == 0 ? 1 : bytesTotal);
}

void importThreadMain(std::unique_ptr<ImportThreadArgs> args) {
    ImportJob& job = *args->job;
    // Captures job by reference, so the job must outlive the worker; ~ImportJob joins it.
    const ImportProgress progress = [&job](u64 done, u64 total) { importProgressCallback(job, done, total); };
    ImportResult result = args->importer(args->imagePath, args->americanFolder, progress, args->europeanFolder,
                                         args->release);
    job.ok = result.ok;
    job.message = std::move(result.message);
    job.files = result.files;
    job.totalBytes = result.totalBytes;
    job.release = result.release;
    job.folder = std::move(result.folder);
    // Stored last, after the plain result fields, so a reader that sees true finds them filled.
    job.done.store(true);
}

}  // namespace

ImportJob::~ImportJob() {
    if (worker.joinable()) worker.join();
}

void startImportWorker(ImportJob& job, std::unique_ptr<ImportThreadArgs> args) {
    // The earlier worker is joined before the counters are reset and the thread object is reused.
    if (job.worker.joinable()) job.worker.join();
    job.bytesDone.store(0);
    job.bytesTotal.store(1);
    job.done.store(false);
    if (!args->importer) args->importer = importDiscImage;
    // Only a raw pointer is handed over. Ownership is given up only after start succeeds; if it
    // fails, args still frees the arguments on return.
    ImportThreadArgs* handed = args.get();
    if (job.worker.start([handed] { importThreadMain(std::unique_ptr<ImportThreadArgs>(handed)); })) {
        args.release();  // the worker owns it now
    } else {
        job.ok = false;
        job.message = "the copy could not start: no thread could be started";
        job.release = nullptr;
        job.done.store(true);
    }
}
