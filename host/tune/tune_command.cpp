// The "tune" command: fits the AWB's light sources to labelled sets, cross-validated by
// group, and writes the tuned pipelines, the fitted parameters and the report.
#include "tune/tune_command.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/output_folder.h"
#include "base/path_roles.h"
#include "base/thread_pool.h"
#include "images/json_file.h"
#include "report/report_writer.h"
#include "run/loaded_plugins.h"
#include "run/pipeline_cycle.h"
#include "tune/fit_plan.h"
#include "tune/fitting.h"
#include "tune/labelled_set.h"
#include "tune/switch_fitting.h"
#include "tune/tune_output.h"
#include "tune/tune_parameters.h"
#include "tune/tune_report.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// One measurement: the stills `stills` of set `set` under the block configuration `config`,
// in the automatic mode of `mode` when it is given, else after the set's own prefix.
struct Measurement {
    // Indexes the labelled sets and the evaluators alike, which run_tune builds in the same order.
    std::size_t set;
    std::vector<std::size_t> stills;
    nlohmann::json config;
    // Points into a TuneErrors that must stay in place until measure_all has returned. The list
    // has its full length beforehand, as results are written by still index.
    std::vector<double>* errors;  // one per still of the set
    std::optional<LightSet> mode;
};

// Tasks write without a lock, so measurements that share an error list must not share a still. The
// two sides of a lux switch meet this, since a still's lux puts it on one side.
void measure_all(const std::vector<SetEvaluator>& evaluators, std::vector<Measurement>& measurements,
                 std::size_t jobs) {
    run_in_parallel(measurements.size(), jobs, [&](std::size_t task) {
        Measurement& measurement = measurements[task];
        const SetEvaluator& evaluator = evaluators[measurement.set];
        // Holds this measurement's stills alone, in their order; the loop at the end spreads them
        // over the full list. With stills {2, 5}, errors[0] goes to entry 2 and errors[1] to entry
        // 5.
        std::vector<double> errors(measurement.stills.size());
        const PipelineRecipe recipe = evaluator.recipe_with(measurement.config, true);
        if (measurement.mode) {
            evaluator.measure_in_mode(recipe, measurement.stills, errors, *measurement.mode);
        } else {
            evaluator.measure(recipe, measurement.stills, errors);
        }
        for (std::size_t i = 0; i < errors.size(); ++i) {
            (*measurement.errors)[measurement.stills[i]] = errors[i];
        }
    });
}

std::vector<std::size_t> every_still(const LabelledSet& set) {
    std::vector<std::size_t> stills(set.frames.stills.size());
    for (std::size_t i = 0; i < stills.size(); ++i) {
        stills[i] = i;
    }
    return stills;
}

// Measuring, writing the pipelines and building the report page go through this function, so the
// errors reported belong to the configuration that is written.
nlohmann::json configuration_of_fit(const FitData& data, std::size_t set, const FittedTuning& fit) {
    return fit.lux_switch ? switch_configuration_of(data, set, fit)
                          : tuned_configuration_of(data, set, fit.for_set(set));
}

// The measurements of `stills` of set `s` under `fit`: with a lux switch, one per side.
void add_measurements(std::vector<Measurement>& measurements, const FitData& data,
                      const std::vector<std::vector<double>>& lux, std::size_t s, const std::vector<std::size_t>& stills, const FittedTuning& fit,
                      std::vector<double>* errors) {
    // Both sides are measured with the same configuration, which carries both light sets; the mode
    // and the selection of stills are what differ.
    const nlohmann::json config = configuration_of_fit(data, s, fit);
    if (!fit.lux_switch) {
        measurements.push_back({s, stills, config, errors, std::nullopt});
        return;
    }
    // The mode is forced from the still's lux, so each still is judged with the light set that the
    // threshold assigns to it. A side without stills adds a measurement that writes nothing.
    for (const LightSet side : {LightSet::indoor, LightSet::outdoor}) {
        measurements.push_back(
            {s, stills_on_side(stills, lux[s], fit.lux_switch->threshold_lux, side), config, errors, side});
    }
}

TuneErrors measure_errors(const FitData& data, const std::vector<std::vector<double>>& lux,
                          const std::vector<FitPlan>& plans, const std::vector<FittedTuning>& fits,
                          std::size_t jobs) {
    const std::size_t set_count = data.sets.size();
    TuneErrors errors;
    // The outer lists get their size before an address is taken from them. Growing them later
    // could move the inner lists and leave the pointers in the measurements dangling.
    errors.before.resize(set_count);
    errors.final.resize(set_count);
    // The last plan is the final fit and those before it are the folds, so a single plan means
    // there are no held-out errors and the list stays empty.
    if (plans.size() > 1) {
        errors.held_out.resize(set_count);
    }
    std::vector<Measurement> measurements;
    for (std::size_t s = 0; s < set_count; ++s) {
        const LabelledSet& set = data.sets[s];
        for (auto* list : {&errors.before[s], &errors.final[s]}) {
            list->resize(set.frames.stills.size());
        }
        // The baseline is the block's configuration as the set was read, after the set's own
        // prefix, also when the tune fits a lux switch.
        measurements.push_back(
            {s, every_still(set), set.layout.blocks[set.tuned_block].config, &errors.before[s], std::nullopt});
        add_measurements(measurements, data, lux, s, every_still(set), fits.back(), &errors.final[s]);
        if (!errors.held_out.empty()) {
            errors.held_out[s].resize(set.frames.stills.size());
            // Stops before the last plan, which is the final fit: with four plans, folds 0 to 2
            // are visited. Each fold's fit is measured on the stills its plan names as held out,
            // and the folds fill one list per set between them.
            for (std::size_t f = 0; f + 1 < plans.size(); ++f) {
                if (!plans[f].held_out[s].empty()) {
                    add_measurements(measurements, data, lux, s, plans[f].held_out[s], fits[f], &errors.held_out[s]);
                }
            }
        }
    }
    // Everything is collected first and run in one go, so the threads are shared across sets,
    // folds and sides.
    measure_all(data.evaluators, measurements, jobs);
    return errors;
}

ordered_json parameters_json(const TuneOptions& options, const TuneParameters& parameters, const TuneOutcome& outcome) {
    ordered_json written{{"settings", to_json(parameters)},
                         {"seed", options.seed},
                         {"per_sensor", options.per_sensor},
                         {"scaled", outcome.fits.back().shared},
                         {"fitted", final_curves_json(outcome)}};
    // With a lux switch, "scaled" above is the outdoor vector, and the indoor one is written here
    // next to the threshold and extent it was fitted for.
    if (const auto& choice = outcome.fits.back().lux_switch) {
        written["lux_switch"] = {{"lux_key", options.lux_key},
                                 {"threshold_lux", choice->threshold_lux},
                                 {"extend_mired", choice->extend_mired},
                                 {"indoor_scaled", choice->indoor}};
    }
    return written;
}

// The files a tune writes into `folder`, each set's pipeline first (write_outputs copies a
// set's curve beside its pipeline too, where the report finds it).
std::vector<std::filesystem::path> output_files(const std::filesystem::path& folder, const TuneOptions& options,
                                                const std::vector<LabelledSet>& sets) {
    // write_outputs finds its files by position, so this order is a contract. For two sets with a
    // lux switch, 0 and 1 are the pipelines, 2 and 3 the prefix files, 4 the parameters and 5 the
    // report; without the switch the last two move up to 2 and 3.
    std::vector<std::filesystem::path> files;
    for (const auto& set : sets) {
        files.push_back(folder / set.name / "pipeline.json");
    }
    if (options.lux_switch) {
        for (const auto& set : sets) {
            files.push_back(folder / set.name / switch_prefix_file);
        }
    }
    files.push_back(folder / "parameters.json");
    files.push_back(folder / "tune-report.json");
    return files;
}

// Refuses a tune whose -o folder holds an input (the swap would remove it) or whose --report
// is an input or one of the folder's files.
void refuse_colliding_paths(const TuneOptions& options, const std::vector<LabelledSet>& sets,
                            const std::vector<std::filesystem::path>& plugins) {
    base::PathRoles paths;
    for (const auto& set : sets) {
        paths.add_input(set.files.pipeline.string(), "the pipeline file " + set.files.pipeline.string());
        paths.add_input(set.files.frames.string(), "the frames file " + set.files.frames.string());
        if (set.files.curve) {
            paths.add_input(set.files.curve->string(), "the curve file " + set.files.curve->string());
        }
    }
    for (const auto& plugin : plugins) {
        paths.add_input(plugin.string(), "the plug-in " + plugin.string());
    }
    if (options.parameters) {
        paths.add_input(options.parameters->string(), "the --params file");
    }
    // Lists the files under the final -o folder with the same function write_outputs uses, so a
    // file added there is checked here as well.
    for (const auto& file : output_files(options.out_dir, options, sets)) {
        paths.outputs.push_back({file.string(), "the tuned file " + file.string(), "the tuned file " + file.string()});
    }
    if (options.report) {
        paths.add_output("--report", options.report->string());
    }
    paths.owned_folder = options.out_dir.string();
    paths.owned_folder_noun = "the -o folder";
    base::refuse_colliding_paths(paths, true);
}

void write_outputs(const std::filesystem::path& folder, const TuneOptions& options, const TuneParameters& parameters,
                   const FitData& data, const TuneOutcome& outcome) {
    // `folder` is the path handed out by the OutputFolder, while the collision check used
    // options.out_dir; writing to the latter here would bypass the commit in run_tune.
    const std::vector<std::filesystem::path> files = output_files(folder, options, data.sets);
    const FittedTuning& final_fit = outcome.fits.back();
    for (std::size_t s = 0; s < data.sets.size(); ++s) {
        ordered_json pipeline = tuned_pipeline(data.sets[s], configuration_of_fit(data, s, final_fit));
        if (final_fit.lux_switch) {
            // The switch has to be added to the pipeline before the file is written at the end of
            // this loop body.
            add_lux_switch(pipeline, data.sets[s], final_fit.lux_switch->threshold_lux);
            // The prefix files follow the pipelines in `files`, hence the shift by the number of
            // sets. They are listed when the option is set and written when the final fit has a
            // switch; run_tune makes the two agree.
            write_text_file(files[data.sets.size() + s], switch_prefix_line + std::string("\n"));
        }
        write_json_file(files[s], pipeline);
    }
    for (const LabelledSet& set : data.sets) {
        if (set.files.curve) {
            // Into the new folder: a curve inside the -o folder was refused as an input there.
            write_json_file(folder / set.name / "curve.json",
                            images::read_json_object(set.files.curve->string(), "the curve file"));
        }
    }
    // Counted from the end, because the number of files before these two depends on the lux
    // switch.
    write_json_file(files[files.size() - 2], parameters_json(options, parameters, outcome));
    write_json_file(files[files.size() - 1], tune_report_json(outcome));
}

std::vector<LabelledSet> read_sets(const TuneOptions& options, const Lumenta::Registry& registry) {
    std::vector<LabelledSet> sets;
    for (const auto& files : labelled_set_files(options.sets)) {
        sets.push_back(read_labelled_set(files, options.block, registry, options.inputs_from_meta));
    }
    // Runs after the last set is read, since a clash shows only among the full list. The names
    // become folder names in the output, and two equal ones would write to the same files.
    make_names_unique(sets);
    return sets;
}

TuneParameters parameters_of(const TuneOptions& options) {
    // An evaluation count from the options wins over the parameter file, which in turn wins over
    // the built-in defaults.
    TuneParameters parameters = options.parameters ? read_tune_parameters(*options.parameters) : TuneParameters{};
    if (options.evaluations) {
        parameters.evaluations = *options.evaluations;
    }
    return parameters;
}

std::vector<std::filesystem::path> plugins_of_sets(const TuneOptions& options) {
    const auto files = labelled_set_files(options.sets);
    // Checked before files.front(), which is undefined on an empty list.
    if (files.empty()) {
        throw std::invalid_argument("no labelled set given");
    }
    const auto plugins = plugins_of(read_pipeline_file(files.front().pipeline));
    for (const auto& set : files) {
        // One registry serves the whole tune, so sets that ask for different plug-ins cannot be
        // measured together. The first set is compared with itself here, which passes.
        if (plugins_of(read_pipeline_file(set.pipeline)) != plugins) {
            throw std::runtime_error(set.pipeline.string() + ": every set must load the same plug-ins");
        }
    }
    return plugins;
}

}  // namespace

// Checks on the options, sets and paths come first, so a bad request fails before time is spent on
// fitting. The fits follow, then the measurement of their errors, the files, the commit and
// finally the page and the printed report. The plug-ins are loaded before the sets because reading
// a set needs the registry, and as they are declared earlier they are also destroyed after the
// sets and evaluators that use it.
void run_tune(const TuneOptions& options, std::ostream& out, std::ostream& diagnostics) {
    const auto started = std::chrono::steady_clock::now();
    const TuneParameters parameters = parameters_of(options);
    const LoadedPlugins plugins(plugins_of_sets(options));
    const std::vector<LabelledSet> sets = read_sets(options, plugins.registry);
    std::vector<SetEvaluator> evaluators;
    for (const auto& set : sets) {
        // An evaluator keeps references to the registry and to its set, so `sets` must not be
        // changed or moved from here on.
        evaluators.emplace_back(plugins.registry, set);
    }
    const ParameterLayout layout(parameters);
    const FitData data{sets, evaluators, parameters, layout};
    const std::vector<FitPlan> plans = fit_plans(sets, options.cross_validate);
    // Stays empty without a lux switch; add_measurements reads it only for a fit that has one.
    std::vector<std::vector<double>> lux;
    if (options.lux_switch) {
        // A fit with a switch keeps one indoor and one outdoor vector for all sets, which leaves
        // no place for separate ones per sensor.
        if (options.per_sensor) {
            throw std::invalid_argument("--per-sensor cannot be combined with --lux-switch");
        }
        for (std::size_t s = 0; s < sets.size(); ++s) {
            // measure_in_mode would throw for a prefix that asks for no mode, but only in the
            // middle of the fits; asking here reports it at the start.
            evaluators[s].check_modes_switchable();
            lux.push_back(lux_of_stills(sets[s], options.lux_key));
        }
    } else if (parameters.extend_mired.size() != 1) {
        // Without a switch the list must hold exactly one extent, so an empty list is refused as
        // well.
        throw std::invalid_argument("\"extend_mired\" lists candidates only a lux switch chooses from; give one value");
    }
    // Must come before the output folder is set up, so that a refused tune leaves the paths it
    // names alone.
    refuse_colliding_paths(options, sets, plugins_of_sets(options));
    base::OutputFolder folder(options.out_dir, {"parameters.json", "tune-report.json"});

    const std::size_t jobs = options.jobs == 0 ? hardware_jobs() : options.jobs;
    // A time limit replaces the evaluation count, which is then 0. How far a timed fit gets
    // depends on the machine, so its results can differ between runs; a count of evaluations keeps
    // them repeatable.
    FittingSettings settings{jobs, options.seed, {options.seconds ? 0 : parameters.evaluations, options.seconds.value_or(0.0)},
                             options.per_sensor};
    std::vector<std::string> names;
    for (const auto& plan : plans) {
        names.push_back(plan.name);
    }
    std::vector<FittedTuning> fits;
    if (options.lux_switch) {
        // A switch multiplies the work by candidates and sides: four plans with six candidates
        // plan 4 * 6 * 2 = 48 times the evaluations of one fit, against 4 times without it.
        TuneProgress progress(names, planned_switch_evaluations(parameters, plans.size()));
        fits = fit_switch_plans_in_parallel(data, lux, plans, settings, progress);
    } else {
        TuneProgress progress(names, plans.size() * parameters.evaluations);
        fits = fit_plans_in_parallel(data, plans, settings, progress);
    }
    const TuneErrors errors = measure_errors(data, lux, plans, fits, jobs);
    const TuneOutcome outcome{sets, plans, fits, layout, errors};
    write_outputs(folder.path(), options, parameters, data, outcome);
    // Comes after the last file is written, so an exception on the way skips it and a half-written
    // result is not committed.
    folder.commit();
    if (options.report) {
        // No run of its own: the page holds the tune's sections only.
        report::ReportOptions page;
        page.out = options.report->string();
        std::vector<nlohmann::json> tuned;
        for (std::size_t s = 0; s < sets.size(); ++s) {
            // One configuration per set, in the order of the sets, taken from the final fit and
            // not from a fold.
            tuned.push_back(configuration_of_fit(data, s, fits.back()));
        }
        page.tune = tune_sections_report(outcome, tuned);
        report::write_report(page);
    }
    print_tune_report(outcome, out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    diagnostics << "lumenta-host: tune: " << plans.size() << " fits on " << jobs << " threads in " << seconds
                << " s; written to " << options.out_dir.string() << '\n';
    // The errors above were measured with the mode requested in the prefix for each side. The
    // written pipelines choose it from the lux instead, so a later run needs both the other prefix
    // and the lux input named here to judge the stills alike.
    if (options.lux_switch) {
        diagnostics << "lumenta-host: tune: the pipelines switch the AWB's mode by lux: judge their stills after the "
                       "prefix "
                    << switch_prefix_line << " (in <set>/" << switch_prefix_file
                    << ") instead of the set's own, with --input-from-meta " << lux_switch_block << ".lux_in="
                    << options.lux_key << '\n';
    }
}

}  // namespace host
