// SPDX-License-Identifier: GPL-2.0
/*
 * The test suite's GPIO chip for the kernel lab: the ID writer and the
 * pager's 93C46 as seen from a GPIO header, modelled inside the kernel.
 *
 * This file is the one file of the tree under the GPL (version 2): it calls
 * gpiolib, whose entry points the kernel exports to GPL modules only. It is
 * built only for the tests, against the unpacked headers of the kernel that
 * the lab boots, and is never installed.
 *
 * The chip has 28 lines named GPIO0 to GPIO27; the ID writer's lines stand
 * at the offsets of the adapter's default pin map (DI=GPIO17,
 * LOOP_OUT=GPIO27, CS=GPIO22, SK=GPIO23, SUPPLY=GPIO24, DO=GPIO25,
 * LOOP_IN=GPIO5). Every line change reaches the model in the set callback,
 * in the context of the process that made it: a model in user space,
 * scheduled on its own, misses clock edges and answers the presence loop
 * too late.
 *
 * The model (as the datasheet of the 93C46, x16 organisation, gives it):
 * the EEPROM is powered while SUPPLY is high; a start bit, opcode and six
 * address bits are taken on rising SK edges with CS high; READ puts a dummy
 * 0 on DO after the last address bit, then bit 15 first on each rising edge,
 * going on to the next word; WRITE takes 16 data bits and starts its
 * self-timed cycle when CS falls (only after EWEN); while the cycle runs DO
 * shows 0 with CS high, then 1 until the next start bit. DO that the chip
 * does not drive (CS low, unpowered) reads as the input's bias, high with
 * the pull-up.
 *
 * Parameters (/sys/module/vxgpio/parameters/):
 *   words    the 64 words, in hex, separated by blanks (read and write)
 *   clip     at load: the 93C46 on a clip on its own pins instead of the
 *            ID writer: powered from the start whatever SUPPLY does, and
 *            no presence loop (LOOP_IN reads its bias)
 *   on_clip  clip only: 0 takes the clip off the chip (unpowered, DO
 *            undriven), 1 puts it back (powered again, write-disabled)
 *   loop     1: LOOP_IN follows LOOP_OUT; 0: the loop is open
 *   twp_us   length of a write cycle (default 3000)
 *   present  0 removes the chip (as an unplugged expander); a new chip
 *            comes with the module loaded again
 *   hog      a line offset the kernel takes for itself as consumer
 *            "lab-hog" (-1 gives it back)
 *   stats    the shortest interval of each kind, in ns, the counts of
 *            commands and edges, the line values set last before each
 *            output was freed, and the bias the inputs were given
 *   reset    writing anything clears stats
 */
#include <linux/gpio/driver.h>
#include <linux/gpio/consumer.h>
#include <linux/gpio/machine.h>
#include <linux/kernel.h>
#include <linux/ktime.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/pinctrl/pinconf-generic.h>
#include <linux/platform_device.h>
#include <linux/spinlock.h>

#define NLINES 28
enum { L_DI = 17, L_LOOP_OUT = 27, L_CS = 22, L_SK = 23, L_SUPPLY = 24, L_DO = 25, L_LOOP_IN = 5 };

/* Interval kinds, each the shortest seen since the last reset. */
enum {
	I_SK_HIGH,	/* SK rise to SK fall */
	I_SK_LOW,	/* SK fall to SK rise */
	I_CS_SETUP,	/* CS rise to the first SK rise */
	I_CS_HOLD,	/* last SK rise to CS fall */
	I_CS_LOW,	/* CS fall to CS rise */
	I_DI_SETUP,	/* DI change to the next SK rise, CS high */
	I_CS_HIGH,	/* CS rise to CS fall (a ready poll may be short) */
	I_CS_OPEN,	/* CS low before a READ that follows no READ */
	I_SK_CS,	/* SK fall to CS fall, SK low since CS rose */
	I_DO_SAMPLE,	/* SK rise to a read of DO while a READ answers */
	I_STATUS_SAMPLE,	/* CS rise to a read of DO showing ready or busy */
	I_COUNT
};
static const char *const interval_names[I_COUNT] = {
	"sk_high", "sk_low", "cs_setup", "cs_hold", "cs_low", "di_setup", "cs_high",
	"cs_open", "sk_cs", "do_sample", "status_sample",
};

static DEFINE_SPINLOCK(lock);

static u16 words[64];
static bool loop = true;
module_param(loop, bool, 0644);
static uint twp_us = 3000;
module_param(twp_us, uint, 0644);
static bool clip;
module_param(clip, bool, 0444);

/* Line state. */
static unsigned long out_bits;	/* levels the outputs were set to */
static unsigned long dir_out;	/* lines that are outputs */
static unsigned long pull_up, pull_down;
static unsigned long requested;

/* The EEPROM. */
enum phase { P_IDLE, P_COMMAND, P_DATA, P_READ, P_DONE, P_IGNORE };
static bool powered, write_enabled, show_status, cycling;
static enum phase phase;
static int nbits, address, read_address, read_bit, out_level = -1;
static u16 shift;
static bool op_write;
static u16 cycle_data;
static int cycle_address;
static ktime_t cycle_end;

/* Time stamps and what the test reads. */
static ktime_t t_sk_rise, t_sk_fall, t_cs_rise, t_cs_fall, t_di;
static bool seen_sk_rise, seen_sk_fall, seen_cs_rise, seen_cs_fall, seen_di, sk_since_cs;
/* CS low before this CS pulse (-1: not seen); READ in this and the last pulse */
static s64 cs_low_before = -1;
static bool read_now, read_before;
static s64 shortest[I_COUNT];
static ktime_t t_first, t_last;	/* the first and last CS or SK change */
static bool seen_any;
static unsigned long n_reads, n_writes, n_cycles, n_ewen, n_ewds, n_sk_rises, n_together, n_busy_starts;
static unsigned long freed_values, freed_mask, together_lines;
static unsigned long n_frees;

static void keep_ns(int kind, s64 d)
{
	if (shortest[kind] < 0 || d < shortest[kind])
		shortest[kind] = d;
}

static void keep(int kind, ktime_t from, ktime_t to)
{
	keep_ns(kind, ktime_to_ns(ktime_sub(to, from)));
}

static void clear_stats(void)
{
	int k;

	for (k = 0; k < I_COUNT; k++)
		shortest[k] = -1;
	n_reads = n_writes = n_cycles = n_ewen = n_ewds = n_sk_rises = n_together = n_busy_starts = 0;
	freed_values = freed_mask = 0;
	n_frees = 0;
	seen_sk_rise = seen_sk_fall = seen_cs_rise = seen_cs_fall = seen_di = false;
	seen_any = false;
	cs_low_before = -1;
}

static void settle(ktime_t now)
{
	if (cycling && ktime_compare(now, cycle_end) >= 0) {
		words[cycle_address] = cycle_data;
		cycling = false;
		n_cycles++;
	}
}

static void power(bool on)
{
	powered = on;
	write_enabled = false;
	phase = P_IDLE;
	out_level = -1;
	show_status = false;
	/* A cycle cut by the supply leaves its cell as it was. */
	cycling = false;
}

static void decode(void)
{
	int opcode = shift >> 6 & 3;

	address = shift & 0x3f;
	nbits = 0;
	shift = 0;
	op_write = false;
	switch (opcode) {
	case 2:	/* READ: the dummy 0 comes with the last address bit */
		n_reads++;
		/* The first READ of an exchange: CS was low before it for long. */
		if (!read_before && cs_low_before >= 0)
			keep_ns(I_CS_OPEN, cs_low_before);
		read_now = true;
		out_level = 0;
		phase = P_READ;
		read_address = address;
		read_bit = 0;
		return;
	case 1:
		op_write = true;
		phase = P_DATA;
		return;
	case 3:	/* ERASE: never sent by the programmer; taken as a no-op */
		phase = P_DONE;
		return;
	}
	switch (address >> 4) {
	case 3:
		write_enabled = true;
		n_ewen++;
		break;
	case 0:
		write_enabled = false;
		n_ewds++;
		break;
	}
	phase = P_DONE;
}

static void sk_rose(bool di)
{
	if (cycling && phase == P_IDLE) {
		if (di) {
			n_busy_starts++;
			phase = P_IGNORE;
		}
		return;
	}
	switch (phase) {
	case P_IDLE:
		if (!di)
			return;
		phase = P_COMMAND;
		nbits = 0;
		shift = 0;
		show_status = false;
		return;
	case P_COMMAND:
		shift = shift << 1 | di;
		if (++nbits == 8)
			decode();
		return;
	case P_DATA:
		shift = shift << 1 | di;
		if (++nbits == 16)
			phase = P_DONE;
		return;
	case P_READ:
		if (read_bit == 16) {
			read_address = (read_address + 1) % 64;
			read_bit = 0;
		}
		out_level = words[read_address] >> (15 - read_bit) & 1;
		read_bit++;
		return;
	default:
		return;
	}
}

static void cs_fell(ktime_t now)
{
	if (phase == P_DONE && op_write) {
		n_writes++;
		if (write_enabled) {
			cycling = true;
			cycle_end = ktime_add_us(now, twp_us);
			cycle_address = address;
			cycle_data = shift;
			show_status = true;
		}
	}
	phase = P_IDLE;
	op_write = false;
	out_level = -1;
}

/* One line changed to v, at now. */
static void line_changed(unsigned int off, bool v, ktime_t now)
{
	bool cs = out_bits & BIT(L_CS);

	if (off == L_CS || off == L_SK) {
		if (!seen_any)
			t_first = now;
		t_last = now;
		seen_any = true;
	}

	switch (off) {
	case L_SUPPLY:
		if (!clip)
			power(v);
		return;
	case L_DI:
		t_di = now;
		seen_di = true;
		return;
	case L_CS:
		if (v) {
			cs_low_before = -1;
			if (seen_cs_fall) {
				keep(I_CS_LOW, t_cs_fall, now);
				cs_low_before = ktime_to_ns(ktime_sub(now, t_cs_fall));
			}
			read_before = read_now;
			read_now = false;
			t_cs_rise = now;
			seen_cs_rise = true;
			sk_since_cs = false;
			if (powered) {
				phase = P_IDLE;
				out_level = -1;
			}
		} else {
			if (seen_cs_rise)
				keep(I_CS_HIGH, t_cs_rise, now);
			if (seen_sk_rise && sk_since_cs)
				keep(I_CS_HOLD, t_sk_rise, now);
			/* A read ends with SK low: its last phase is SK fall to CS fall. */
			if (sk_since_cs && !(out_bits & BIT(L_SK)) && seen_sk_fall &&
			    ktime_compare(t_sk_fall, t_sk_rise) > 0)
				keep(I_SK_CS, t_sk_fall, now);
			t_cs_fall = now;
			seen_cs_fall = true;
			if (powered)
				cs_fell(now);
		}
		return;
	case L_SK:
		if (v) {
			n_sk_rises++;
			if (seen_sk_fall)
				keep(I_SK_LOW, t_sk_fall, now);
			if (cs && !sk_since_cs && seen_cs_rise)
				keep(I_CS_SETUP, t_cs_rise, now);
			if (cs && seen_di)
				keep(I_DI_SETUP, t_di, now);
			if (cs)
				sk_since_cs = true;
			t_sk_rise = now;
			seen_sk_rise = true;
			if (powered && cs)
				sk_rose(out_bits & BIT(L_DI));
		} else {
			if (seen_sk_rise)
				keep(I_SK_HIGH, t_sk_rise, now);
			t_sk_fall = now;
			seen_sk_fall = true;
		}
		return;
	}
}

/* New output levels; more than one change in one call is counted. */
static void set_levels(unsigned long mask, unsigned long bits)
{
	static const unsigned int order[] = { L_SUPPLY, L_CS, L_DI, L_SK, L_LOOP_OUT };
	unsigned long changed = (out_bits ^ bits) & mask & dir_out;
	ktime_t now = ktime_get();
	int k;

	settle(now);
	/*
	 * The probe writes a whole pattern at once, as a parallel port's data
	 * register takes it; with the pager powered, each write is one line.
	 */
	if (powered && (clip ? (changed & BIT(L_SK)) : (bits & BIT(L_SUPPLY))) && hweight_long(changed) > 1) {
		n_together++;
		together_lines = changed;
	}
	for (k = 0; k < ARRAY_SIZE(order); k++) {
		unsigned int off = order[k];

		if (!(changed & BIT(off)))
			continue;
		out_bits ^= BIT(off);
		line_changed(off, out_bits & BIT(off), now);
	}
	out_bits = (out_bits & ~(mask & dir_out)) | (bits & mask & dir_out);
}

static int input_level(unsigned int off)
{
	int undriven = (pull_down & BIT(off)) ? 0 : 1;

	if (dir_out & BIT(off))
		return !!(out_bits & BIT(off));
	if (off == L_LOOP_IN)
		return loop && !clip ? !!(out_bits & BIT(L_LOOP_OUT)) : undriven;
	if (off == L_DO) {
		settle(ktime_get());
		if (!powered || !(out_bits & BIT(L_CS)))
			return undriven;
		if (show_status) {
			if (seen_cs_rise)
				keep(I_STATUS_SAMPLE, t_cs_rise, ktime_get());
			return cycling ? 0 : 1;
		}
		if (phase == P_READ && out_level >= 0) {
			/* A chip drives DO a while after the edge: no sample sooner. */
			if (seen_sk_rise && (out_bits & BIT(L_SK)))
				keep(I_DO_SAMPLE, t_sk_rise, ktime_get());
			return out_level;
		}
		return undriven;
	}
	return undriven;
}

static int vx_get(struct gpio_chip *gc, unsigned int off)
{
	unsigned long flags;
	int v;

	spin_lock_irqsave(&lock, flags);
	v = input_level(off);
	spin_unlock_irqrestore(&lock, flags);
	return v;
}

static int vx_get_multiple(struct gpio_chip *gc, unsigned long *mask, unsigned long *bits)
{
	unsigned long flags;
	unsigned int off;

	spin_lock_irqsave(&lock, flags);
	*bits &= ~*mask;
	for_each_set_bit(off, mask, NLINES)
		if (input_level(off))
			*bits |= BIT(off);
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

static void vx_set(struct gpio_chip *gc, unsigned int off, int value)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	set_levels(BIT(off), value ? BIT(off) : 0);
	spin_unlock_irqrestore(&lock, flags);
}

static void vx_set_multiple(struct gpio_chip *gc, unsigned long *mask, unsigned long *bits)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	set_levels(*mask, *bits);
	spin_unlock_irqrestore(&lock, flags);
}

static int vx_direction_input(struct gpio_chip *gc, unsigned int off)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	dir_out &= ~BIT(off);
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

static int vx_direction_output(struct gpio_chip *gc, unsigned int off, int value)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	dir_out |= BIT(off);
	set_levels(BIT(off), value ? BIT(off) : 0);
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

static int vx_get_direction(struct gpio_chip *gc, unsigned int off)
{
	return (dir_out & BIT(off)) ? GPIO_LINE_DIRECTION_OUT : GPIO_LINE_DIRECTION_IN;
}

static int vx_set_config(struct gpio_chip *gc, unsigned int off, unsigned long config)
{
	unsigned long flags;
	int ret = 0;

	spin_lock_irqsave(&lock, flags);
	switch (pinconf_to_config_param(config)) {
	case PIN_CONFIG_BIAS_PULL_UP:
		pull_up |= BIT(off);
		pull_down &= ~BIT(off);
		break;
	case PIN_CONFIG_BIAS_PULL_DOWN:
		pull_down |= BIT(off);
		pull_up &= ~BIT(off);
		break;
	case PIN_CONFIG_BIAS_DISABLE:
		pull_up &= ~BIT(off);
		pull_down &= ~BIT(off);
		break;
	default:
		ret = -ENOTSUPP;
	}
	spin_unlock_irqrestore(&lock, flags);
	return ret;
}

static int vx_request(struct gpio_chip *gc, unsigned int off)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	requested |= BIT(off);
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

/* The levels the program left on its outputs, as they stand when it lets go. */
static void vx_free(struct gpio_chip *gc, unsigned int off)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	requested &= ~BIT(off);
	if (dir_out & BIT(off)) {
		freed_mask |= BIT(off);
		freed_values = (freed_values & ~BIT(off)) | (out_bits & BIT(off));
	}
	n_frees++;
	spin_unlock_irqrestore(&lock, flags);
}

static char names_buf[NLINES][8];
static const char *line_names[NLINES];

static struct gpio_chip chip = {
	.label = "vxlab",
	.owner = THIS_MODULE,
	.base = -1,
	.ngpio = NLINES,
	.names = line_names,
	.can_sleep = false,
	.request = vx_request,
	.free = vx_free,
	.get = vx_get,
	.get_multiple = vx_get_multiple,
	.set = vx_set,
	.set_multiple = vx_set_multiple,
	.direction_input = vx_direction_input,
	.direction_output = vx_direction_output,
	.get_direction = vx_get_direction,
	.set_config = vx_set_config,
};

static struct platform_device *pdev;
static bool added;
static struct gpio_desc *hogged;
static int hog_dummy = -1;

static int add_chip(void)
{
	int ret;

	dir_out = 0;
	out_bits = 0;
	pull_up = pull_down = 0;
	/* On a clip the chip has its supply from the programmer from the start. */
	power(clip);
	ret = gpiochip_add_data(&chip, NULL);
	if (!ret)
		added = true;
	return ret;
}

static void remove_chip(void)
{
	if (hogged) {
		gpiochip_free_own_desc(hogged);
		hogged = NULL;
	}
	if (added)
		gpiochip_remove(&chip);
	added = false;
}

static int words_set(const char *val, const struct kernel_param *kp)
{
	u16 w[64];
	int n = 0, used;
	unsigned int v;
	unsigned long flags;

	while (n < 64 && sscanf(val, " %x%n", &v, &used) == 1) {
		if (v > 0xffff)
			return -EINVAL;
		w[n++] = v;
		val += used;
	}
	if (n != 64)
		return -EINVAL;
	spin_lock_irqsave(&lock, flags);
	memcpy(words, w, sizeof words);
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

static int words_get(char *buf, const struct kernel_param *kp)
{
	unsigned long flags;
	int n, len = 0;

	spin_lock_irqsave(&lock, flags);
	settle(ktime_get());
	for (n = 0; n < 64; n++)
		len += scnprintf(buf + len, PAGE_SIZE - len, "%04x%c", words[n], n == 63 ? '\n' : ' ');
	spin_unlock_irqrestore(&lock, flags);
	return len;
}

static const struct kernel_param_ops words_ops = { .set = words_set, .get = words_get };
module_param_cb(words, &words_ops, NULL, 0644);

static int present_set(const char *val, const struct kernel_param *kp)
{
	bool on;
	int ret = kstrtobool(val, &on);

	if (ret)
		return ret;
	/*
	 * A chip removed stays removed: gpiolib of 6.1 trips over a chip
	 * added again while a process still holds the old one's descriptor.
	 * Reload the module for a new chip.
	 */
	if (on)
		return added ? 0 : -EBUSY;
	remove_chip();
	return 0;
}

static int present_get(char *buf, const struct kernel_param *kp)
{
	return sprintf(buf, "%d\n", added);
}

static int on_clip_set(const char *val, const struct kernel_param *kp)
{
	unsigned long flags;
	bool on;
	int ret = kstrtobool(val, &on);

	if (ret)
		return ret;
	if (!clip)
		return -EINVAL;
	spin_lock_irqsave(&lock, flags);
	power(on);
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

static int on_clip_get(char *buf, const struct kernel_param *kp)
{
	return sprintf(buf, "%d\n", clip && powered);
}

static const struct kernel_param_ops on_clip_ops = { .set = on_clip_set, .get = on_clip_get };
module_param_cb(on_clip, &on_clip_ops, NULL, 0644);

static const struct kernel_param_ops present_ops = { .set = present_set, .get = present_get };
module_param_cb(present, &present_ops, NULL, 0644);

static int hog_set(const char *val, const struct kernel_param *kp)
{
	int off, ret = kstrtoint(val, 0, &off);
	struct gpio_desc *d;

	if (ret)
		return ret;
	if (hogged) {
		gpiochip_free_own_desc(hogged);
		hogged = NULL;
		hog_dummy = -1;
	}
	if (off < 0)
		return 0;
	if (off >= NLINES || !added)
		return -EINVAL;
	d = gpiochip_request_own_desc(&chip, off, "lab-hog", GPIO_ACTIVE_HIGH, GPIOD_IN);
	if (IS_ERR(d))
		return PTR_ERR(d);
	hogged = d;
	hog_dummy = off;
	return 0;
}

static const struct kernel_param_ops hog_ops = { .set = hog_set, .get = param_get_int };
module_param_cb(hog, &hog_ops, &hog_dummy, 0644);

static int stats_get(char *buf, const struct kernel_param *kp)
{
	static const struct { const char *name; unsigned int off; } outs[] = {
		{ "DI", L_DI }, { "LOOP_OUT", L_LOOP_OUT }, { "CS", L_CS }, { "SK", L_SK }, { "SUPPLY", L_SUPPLY },
	};
	unsigned long flags;
	int k, len = 0;

	spin_lock_irqsave(&lock, flags);
	for (k = 0; k < I_COUNT; k++)
		len += scnprintf(buf + len, PAGE_SIZE - len, "%s %lld\n", interval_names[k], shortest[k]);
	len += scnprintf(buf + len, PAGE_SIZE - len,
			 "reads %lu\nwrites %lu\ncycles %lu\newen %lu\newds %lu\nsk_rises %lu\ntogether %lu\n"
			 "busy_starts %lu\nfrees %lu\nrequested %lx\ntogether_lines %lx\n",
			 n_reads, n_writes, n_cycles, n_ewen, n_ewds, n_sk_rises, n_together, n_busy_starts, n_frees,
			 requested, together_lines);
	len += scnprintf(buf + len, PAGE_SIZE - len, "span_us %lld\n",
			 seen_any ? ktime_to_us(ktime_sub(t_last, t_first)) : -1LL);
	len += scnprintf(buf + len, PAGE_SIZE - len, "freed");
	for (k = 0; k < ARRAY_SIZE(outs); k++)
		len += scnprintf(buf + len, PAGE_SIZE - len, " %s=%s", outs[k].name,
				 !(freed_mask & BIT(outs[k].off)) ? "-" :
				 (freed_values & BIT(outs[k].off)) ? "1" : "0");
	len += scnprintf(buf + len, PAGE_SIZE - len, "\nlevels");
	for (k = 0; k < ARRAY_SIZE(outs); k++)
		len += scnprintf(buf + len, PAGE_SIZE - len, " %s=%d", outs[k].name, !!(out_bits & BIT(outs[k].off)));
	len += scnprintf(buf + len, PAGE_SIZE - len, "\npull_up DO=%d LOOP_IN=%d\n", !!(pull_up & BIT(L_DO)),
			 !!(pull_up & BIT(L_LOOP_IN)));
	spin_unlock_irqrestore(&lock, flags);
	return len;
}

static const struct kernel_param_ops stats_ops = { .get = stats_get };
module_param_cb(stats, &stats_ops, NULL, 0444);

static int reset_set(const char *val, const struct kernel_param *kp)
{
	unsigned long flags;

	spin_lock_irqsave(&lock, flags);
	clear_stats();
	spin_unlock_irqrestore(&lock, flags);
	return 0;
}

static const struct kernel_param_ops reset_ops = { .set = reset_set };
module_param_cb(reset, &reset_ops, NULL, 0200);

static int __init vxgpio_init(void)
{
	int k, ret;

	for (k = 0; k < NLINES; k++) {
		snprintf(names_buf[k], sizeof names_buf[k], "GPIO%d", k);
		line_names[k] = names_buf[k];
	}
	for (k = 0; k < 64; k++)
		words[k] = 0xffff;
	clear_stats();
	pdev = platform_device_register_simple("vxlab-gpio", -1, NULL, 0);
	if (IS_ERR(pdev))
		return PTR_ERR(pdev);
	chip.parent = &pdev->dev;
	ret = add_chip();
	if (ret)
		platform_device_unregister(pdev);
	return ret;
}

static void __exit vxgpio_exit(void)
{
	remove_chip();
	platform_device_unregister(pdev);
}

module_init(vxgpio_init);
module_exit(vxgpio_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("ID writer and 93C46 model on a GPIO chip, for the kernel lab of the test suite");
