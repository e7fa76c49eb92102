// A picture of points, polylines and circles in UV units, as SVG with axes: the command
// line draws what an export did with it; it needs nothing else of the program.
#pragma once

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "arcuv.h"

namespace cli {

// The picture's colours, by what they show.
namespace colour {
const char* const input = "#9a9a9a";
const char* const result = "#1f6fd1";
const char* const centre = "#d12f1f";
const char* const circle = "#e08a00";
const char* const points = "#222222";
}  // namespace colour

// A layer draws at most this many points (evenly thinned), so any chain gives a picture
// of bounded size.
const size_t kMaxDrawn = 10000;

struct Layer {
    std::string label, color;
    std::vector<arcuv_f2> points;
    bool line = true;        // join the points
    bool closed = false;     // and the last back to the first
    bool dashed = false;
    float radius = 0;        // > 0: a circle of this radius around points[0]
    bool edges = false;      // the points are the ends of separate segments, two by two
};

// Gives a layer the points it draws of n: all of them, or past kMaxDrawn every k-th (the
// last always kept), which its label then says. Only the kept points are copied.
inline void draw_points(Layer& l, const arcuv_f2* pts, size_t n) {
    l.points.clear();
    if (n <= kMaxDrawn) {
        l.points.assign(pts, pts + n);
        return;
    }
    size_t every = (n + kMaxDrawn - 1) / kMaxDrawn;
    for (size_t i = 0; i < n; i += every) l.points.push_back(pts[i]);
    if ((n - 1) % every) l.points.push_back(pts[n - 1]);
    l.label += " (every " + std::to_string(every) + "th of " + std::to_string(n) + " points)";
}

class Picture {
public:
    void add(Layer l) {
        if (l.edges && l.points.size() > 2 * kMaxDrawn) {  // every k-th segment, both its ends
            const size_t segments = l.points.size() / 2, every = (segments + kMaxDrawn - 1) / kMaxDrawn;
            std::vector<arcuv_f2> kept;
            for (size_t i = 0; i < segments; i += every) kept.insert(kept.end(), {l.points[2 * i], l.points[2 * i + 1]});
            l.label += " (every " + std::to_string(every) + "th of " + std::to_string(segments) + " edges)";
            l.points = std::move(kept);
        } else if (!l.edges && l.points.size() > kMaxDrawn) {
            std::vector<arcuv_f2> all = std::move(l.points);
            draw_points(l, all.data(), all.size());
        }
        layers_.push_back(std::move(l));
    }

    std::string render(const std::string& title) const {
        // Bounds over every finite point (and circle extent), with a margin.
        double lo_u = INFINITY, hi_u = -INFINITY, lo_v = INFINITY, hi_v = -INFINITY;
        for (const Layer& l : layers_)
            for (const arcuv_f2& p : l.points) {
                if (!isfinite(p.x) || !isfinite(p.y)) continue;
                double r = l.radius > 0 && isfinite(l.radius) ? l.radius : 0;
                lo_u = fmin(lo_u, p.x - r), hi_u = fmax(hi_u, p.x + r);
                lo_v = fmin(lo_v, p.y - r), hi_v = fmax(hi_v, p.y + r);
            }
        if (!(lo_u <= hi_u)) lo_u = lo_v = 0, hi_u = hi_v = 1;
        // A span too small to step through at this magnitude is widened, so the grid below
        // always has a few lines however large or equal the coordinates are.
        double magnitude = fmax(fmax(fabs(lo_u), fabs(hi_u)), fmax(fabs(lo_v), fabs(hi_v)));
        double span = fmax(fmax(fmax(hi_u - lo_u, hi_v - lo_v), magnitude * 1e-6), 1e-6);
        double mid_u = (lo_u + hi_u) / 2, mid_v = (lo_v + hi_v) / 2;
        lo_u = fmin(lo_u, mid_u - span / 2), hi_u = fmax(hi_u, mid_u + span / 2);
        lo_v = fmin(lo_v, mid_v - span / 2), hi_v = fmax(hi_v, mid_v + span / 2);
        lo_u -= span * 0.08, hi_u += span * 0.08, lo_v -= span * 0.08, hi_v += span * 0.08;
        // One scale for both axes, so circles stay round; a flat chain gets a flat picture.
        const double W = 720, left = 60, right = 170, top = 40, bottom = 50, max_plot_h = 450;
        double scale = fmin((W - left - right) / (hi_u - lo_u), max_plot_h / (hi_v - lo_v));
        const double H = top + bottom + fmax((hi_v - lo_v) * scale, 60.0);
        auto X = [&](double u) { return left + (u - lo_u) * scale; };
        auto Y = [&](double v) { return H - bottom - (v - lo_v) * scale; };

        std::string s;
        char buf[256];
        snprintf(buf, sizeof buf,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n",
                 W, H, W, H);
        s += buf;
        s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        s += "<text x=\"" + num(left) + "\" y=\"22\" font-size=\"15\">" + escape(title) + "</text>\n";
        // Axes: grid lines at round steps of the UV units.
        // Grid lines at round steps, counted, so no rounding can make the loop endless.
        double step = nice_step((hi_u - lo_u) / 8);
        std::vector<double> us = ticks(lo_u, hi_u, step), vs = ticks(lo_v, hi_v, step);
        s += "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
        for (double u : us)
            s += "<line x1=\"" + num(X(u)) + "\" y1=\"" + num(Y(lo_v)) + "\" x2=\"" + num(X(u)) + "\" y2=\"" +
                 num(Y(hi_v)) + "\"/>\n";
        for (double v : vs)
            s += "<line x1=\"" + num(X(lo_u)) + "\" y1=\"" + num(Y(v)) + "\" x2=\"" + num(X(hi_u)) + "\" y2=\"" +
                 num(Y(v)) + "\"/>\n";
        s += "</g>\n<g fill=\"#555\">\n";
        for (double u : us)
            s += "<text x=\"" + num(X(u)) + "\" y=\"" + num(Y(lo_v) + 16) + "\" text-anchor=\"middle\">" +
                 label(u, step) + "</text>\n";
        for (double v : vs)
            s += "<text x=\"" + num(X(lo_u) - 6) + "\" y=\"" + num(Y(v) + 4) + "\" text-anchor=\"end\">" +
                 label(v, step) + "</text>\n";
        s += "<text x=\"" + num(X(hi_u)) + "\" y=\"" + num(Y(lo_v) + 34) + "\" text-anchor=\"end\">u</text>\n";
        s += "<text x=\"" + num(X(lo_u) - 40) + "\" y=\"" + num(Y(hi_v)) + "\">v</text>\n</g>\n";
        s += "<rect x=\"" + num(X(lo_u)) + "\" y=\"" + num(Y(hi_v)) + "\" width=\"" + num(X(hi_u) - X(lo_u)) +
             "\" height=\"" + num(Y(lo_v) - Y(hi_v)) + "\" fill=\"none\" stroke=\"#999\"/>\n";

        double legend_y = top + 10;
        for (const Layer& l : layers_) {
            s += "<g class=\"layer\"><title>" + escape(l.label) + "</title>\n";
            if (l.radius > 0 && !l.points.empty() && isfinite(l.radius)) {
                s += "<circle cx=\"" + num(X(l.points[0].x)) + "\" cy=\"" + num(Y(l.points[0].y)) + "\" r=\"" +
                     num(l.radius * scale) + "\" fill=\"none\" stroke=\"" + l.color + "\"" +
                     (l.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>\n";
            } else if (l.edges) {
                s += "<path fill=\"none\" stroke=\"" + l.color + "\" stroke-width=\"1\" d=\"";
                for (size_t i = 0; i + 1 < l.points.size(); i += 2) {
                    const arcuv_f2 &a = l.points[i], &b = l.points[i + 1];
                    if (isfinite(a.x) && isfinite(a.y) && isfinite(b.x) && isfinite(b.y))
                        s += "M" + num(X(a.x)) + "," + num(Y(a.y)) + "L" + num(X(b.x)) + "," + num(Y(b.y));
                }
                s += "\"/>\n";
            } else {
                if (l.line && l.points.size() > 1) {
                    s += std::string(l.closed ? "<polygon" : "<polyline") + " fill=\"none\" stroke=\"" + l.color + "\" stroke-width=\"1.5\"" +
                         (l.dashed ? " stroke-dasharray=\"6 4\"" : "") + " points=\"";
                    for (const arcuv_f2& p : l.points)
                        if (isfinite(p.x) && isfinite(p.y)) s += num(X(p.x)) + "," + num(Y(p.y)) + " ";
                    s += "\"/>\n";
                }
                for (const arcuv_f2& p : l.points)
                    if (isfinite(p.x) && isfinite(p.y))
                        s += "<circle class=\"pt\" cx=\"" + num(X(p.x)) + "\" cy=\"" + num(Y(p.y)) +
                             "\" r=\"3.5\" fill=\"" + l.color + "\"/>\n";
            }
            s += "</g>\n";
            s += "<rect x=\"" + num(W - right + 15) + "\" y=\"" + num(legend_y - 9) + "\" width=\"12\" height=\"12\" fill=\"" +
                 l.color + "\"/><text x=\"" + num(W - right + 33) + "\" y=\"" + num(legend_y + 1) + "\">" +
                 escape(l.label) + "</text>\n";
            legend_y += 20;
        }
        s += "</svg>\n";
        return s;
    }

private:
    std::vector<Layer> layers_;

    static std::vector<double> ticks(double lo, double hi, double step) {
        std::vector<double> out;
        double first = ceil(lo / step);
        for (int k = 0; k <= 40; ++k) {
            double t = (first + k) * step;
            if (t > hi) break;
            out.push_back(t);
        }
        return out;
    }

    static std::string num(double v) {
        char buf[32];
        snprintf(buf, sizeof buf, "%.2f", v);
        return buf;
    }
    static std::string label(double v, double step) {
        char buf[32];
        int digits = step >= 1 ? 0 : static_cast<int>(ceil(-log10(step)));
        if (step >= 1e6 || digits > 9) {
            snprintf(buf, sizeof buf, "%.4g", v);
            return buf;
        }
        snprintf(buf, sizeof buf, "%.*f", digits, fabs(v) < step * 1e-6 ? 0.0 : v);
        return buf;
    }
    static double nice_step(double raw) {
        double p = pow(10, floor(log10(raw)));
        double m = raw / p;
        return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
    }
    static std::string escape(const std::string& t) {
        std::string o;
        for (char c : t) {
            if (c == '<') o += "&lt;";
            else if (c == '>') o += "&gt;";
            else if (c == '&') o += "&amp;";
            else if (c == '"') o += "&quot;";
            else o += c;
        }
        return o;
    }
};

}  // namespace cli
