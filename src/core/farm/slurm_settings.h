#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace morvane {

// Where and how a batch goes to a Slurm cluster.
struct SlurmSettings {
    QString farm_dir;  // batch scripts, chunk logs and status files; the same path on every node
    QString partition; // empty: the cluster's default
    QStringList sbatch_args; // more arguments for every sbatch call
    // Licences every array asks for (sbatch --licenses), e.g. "nuke_r:1": a cluster that
    // declares Licenses=nuke_r:N runs no more renders than it has licences. Empty: none.
    QString licenses;
    // Folders every node sees; when set, a script outside all of them is not submitted.
    QStringList visible_paths;
    QString tools_dir;           // where sbatch, squeue and scancel are; empty: PATH
    int poll_ms = 500;           // how often chunk logs are read and squeue is asked
    int call_timeout_ms = 20000; // a Slurm tool that takes longer has failed
};

// Whether `path` lies in one of `folders` (each taken as a whole folder name), or `folders` is
// empty.
bool inside_farm_paths(const QString& path, const QStringList& folders);

// Whether `text` is a licence list as sbatch --licenses takes it: names, each with an optional
// ":count", separated by "," (all of them) or "|" (any one of them). Empty is valid: none.
bool valid_slurm_licenses(const QString& text);

// What is wrong with a licence list that is not valid.
QString invalid_licenses_text();

// The farm settings as the settings store holds them (farm_dir, slurm_partition, slurm_args,
// slurm_licenses, farm_paths separated by ";").
SlurmSettings read_slurm_settings(const QSettings& s);

} // namespace morvane
